// The audio library's device enumeration: the voice-chat device lists.
#include <AL/al.h>
#include <AL/alc.h>

#include <cstring>

#include "platform/audio/plt_audio.h"

std::vector<std::string> pltAudioDeviceNames(bool capture)
{
    std::vector<std::string> names;
    // Each list is names ended by a zero, the list by a second zero. The
    // full playback list needs the enumeration extension; without it, the
    // basic one.
    const ALCchar* list = nullptr;
    if (capture)
        list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    else if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT"))
        list = alcGetString(nullptr, alcGetEnumValue(nullptr, "ALC_ALL_DEVICES_SPECIFIER"));
    else if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT"))
        list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    for (const ALCchar* name = list; name && *name && int(names.size()) < pltAUDIO_MAX_DEVICES;
         name += std::strlen(name) + 1)
        names.emplace_back(name);
    return names;
}
