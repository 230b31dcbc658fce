// Which sanitizer this unit is compiled with, under one name for both
// compilers: g++ defines __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang
// answers __has_feature. Code that works with a sanitizer (poisoning the
// free bytes of an arena, a barrier ThreadSanitizer can see) tests
// TVX_ADDRESS_SANITIZER and TVX_THREAD_SANITIZER.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TVX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVX_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define TVX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TVX_THREAD_SANITIZER 1
#endif
#endif
