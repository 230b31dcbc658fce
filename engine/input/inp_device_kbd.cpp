/*
 * Reads the keyboard in two passes, held keys first and buffered presses second, and answers name
 * and virtual-key queries. The passes share the base class's value table, and their order matters:
 * the held state writes 0 for a key already released, and the press pass then raises it to 1.
 * Virtual keys come from a table built at compile time, so a lookup is one index. Names are
 * fetched from the platform on each call and capitalised in the caller's buffer.
 */
#include "engine/input/inp_device_kbd.h"

#include <array>
#include <cstdint>

namespace {

struct KBD_VIRTUAL_KEY {
    uint8_t code;
    uint8_t virtualKey;
};

// Scan code to virtual key for the keys that have one.
constexpr KBD_VIRTUAL_KEY kKbdVirtualKeys[] = {
    {0x01, 0x1B}, {0x02, '1'},  {0x03, '2'},  {0x04, '3'},  {0x05, '4'},  {0x06, '5'},  {0x07, '6'},  {0x08, '7'},
    {0x09, '8'},  {0x0A, '9'},  {0x0B, '0'},  {0x0C, 0xBD}, {0x0D, 0xBB}, {0x0E, 0x08}, {0x0F, 0x09}, {0x10, 'Q'},
    {0x11, 'W'},  {0x12, 'E'},  {0x13, 'R'},  {0x14, 'T'},  {0x15, 'Y'},  {0x16, 'U'},  {0x17, 'I'},  {0x18, 'O'},
    {0x19, 'P'},  {0x1A, 0xDB}, {0x1B, 0xDD}, {0x1C, 0x0D}, {0x1D, 0x11}, {0x1E, 'A'},  {0x1F, 'S'},  {0x20, 'D'},
    {0x21, 'F'},  {0x22, 'G'},  {0x23, 'H'},  {0x24, 'J'},  {0x25, 'K'},  {0x26, 'L'},  {0x27, 0xBA}, {0x28, 0xDE},
    {0x29, 0xC0}, {0x2A, 0x10}, {0x2B, 0xDC}, {0x2C, 'Z'},  {0x2D, 'X'},  {0x2E, 'C'},  {0x2F, 'V'},  {0x30, 'B'},
    {0x31, 'N'},  {0x32, 'M'},  {0x33, 0xBC}, {0x34, 0xBE}, {0x35, 0x2F}, {0x36, 0x10}, {0x37, 0x6A}, {0x38, 0x12},
    {0x39, 0x20}, {0x3A, 0x14}, {0x3B, 0x70}, {0x3C, 0x71}, {0x3D, 0x72}, {0x3E, 0x73}, {0x3F, 0x74}, {0x40, 0x75},
    {0x41, 0x76}, {0x42, 0x77}, {0x43, 0x78}, {0x44, 0x79}, {0x45, 0x90}, {0x46, 0x91}, {0x4A, 0x6D}, {0x4E, 0x6B},
    {0x53, 0x6E}, {0x57, 0x7A}, {0x58, 0x7B}, {0x64, 0x7C}, {0x65, 0x7D}, {0x66, 0x7E}, {0x70, 0x15}, {0x9D, 0x11},
    {0xB5, 0x6F}, {0xB7, 0x2C}, {0xB8, 0x12}, {0xC5, 0x13}, {0xC7, 0x24}, {0xC8, 0x26}, {0xC9, 0x21}, {0xCB, 0x25},
    {0xCD, 0x27}, {0xCF, 0x23}, {0xD0, 0x28}, {0xD1, 0x22}, {0xD2, 0x2D}, {0xD3, 0x2E}, {0xDB, 0x5B}, {0xDC, 0x5C},
    {0xDD, 0x5D},
};

// Codes 0-254 have an entry; GetVirtualKey turns away anything else before indexing.
constexpr int kKbdVirtualKeyCodes = 255;

// Expands the sparse list into one entry for each scan code, -1 where the list has none. The
// entries are 16 bits wide because virtual keys such as 0xDE need the full unsigned byte and -1
// must stay distinct from them.
constexpr std::array<int16_t, kKbdVirtualKeyCodes> BuildVirtualKeyTable()
{
    std::array<int16_t, kKbdVirtualKeyCodes> table{};
    for (int16_t& entry : table)
        entry = -1;
    // A code listed twice would take its last entry. Being evaluated at compile time, a code of
    // 255 would not build.
    for (const KBD_VIRTUAL_KEY& key : kKbdVirtualKeys)
        table[key.code] = key.virtualKey;
    return table;
}

constexpr std::array<int16_t, kKbdVirtualKeyCodes> kKbdVirtualKeyTable = BuildVirtualKeyTable();

// Upper case for the letters of ASCII and Latin-1 (the platform's key names
// are English).
char16_t ToUpper(char16_t c)
{
    // Capitals lie 0x20 below their small letters in both ranges: 0xE9 becomes 0xC9. 0xF7 is the
    // division sign, not a letter, and 0xFF is left alone because its capital is outside Latin-1.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return char16_t(c - 0x20);
    return c;
}

}   // namespace

inpDEVICE_KBD_PC::inpDEVICE_KBD_PC(pltINPUT_BACKEND* backend, const pltINPUT_DEVICE_DESC& desc)
    : inpDEVICE_PC(backend, desc)
{
    SetKindId(dsSTRID("keyboard"));
}

bool inpDEVICE_KBD_PC::Init() { return CreateDevice(inpDEVICE_BUFFER_SIZE); }

void inpDEVICE_KBD_PC::Update()
{
    pltINPUT_DEVICE* device = GetPlatformDevice();
    if (!device)
        return;
    pltKEYBOARD_STATE state;
    // A failed read leaves the held values of the last update standing, and the buffered presses
    // are still applied on top.
    if (ReadAcquiring([&] { return device->ReadKeyboard(state); }) == pltINPUT_OK) {
        for (int key = 0; key < pltKEY_CODES; key++)
            SetValue(key, state.down[key] ? 1.0f : 0.0f);
    }
    // Presses since the last update, so that a tap between two updates
    // counts; releases change nothing.
    pltINPUT_EVENT events[inpDEVICE_BUFFER_SIZE];
    int count = 0;
    if (device->ReadEvents(events, inpDEVICE_BUFFER_SIZE, count) != pltINPUT_OK)
        return;
    for (int i = 0; i < count; i++) {
        // The key code is checked against the scan codes because SetValue would accept any index
        // below 340. A tap's 1 lasts until the next successful state read writes 0 over it.
        if (events[i].down && events[i].key < pltKEY_CODES)
            SetValue(events[i].key, 1.0f);
    }
}

bool inpDEVICE_KBD_PC::SetCooperativeLevel(pltWINDOW* window, bool)
{
    // Both arguments of the request but the window are fixed here, so the caller's exclusive flag
    // has no effect.
    return SetLevel(window, pltINPUT_NONEXCLUSIVE | pltINPUT_FOREGROUND | pltINPUT_NO_SYSTEM_KEY);
}

int inpDEVICE_KBD_PC::GetVirtualKey(int key) const
{
    if (key < 0 || key >= kKbdVirtualKeyCodes)
        return -1;
    // Scan code 57 (0x39) gives 0x20, the space bar; a code without an entry gives -1.
    return kKbdVirtualKeyTable[size_t(key)];
}

bool inpDEVICE_KBD_PC::GetKeyName(int key, char16_t* text) const
{
    if (!IsKey(key)) {
        WriteKeyName(nullptr, text);
        return false;
    }
    // The platform writes straight into the caller's buffer, which must therefore hold
    // inpKEY_NAME_MAX characters. A missing name skips the capitals but still counts as success.
    if (GetObjectName(pltINPUT_KEY, key, text)) {
        for (int i = 0; text[i]; i++)
            text[i] = ToUpper(text[i]);
    }
    return true;
}
