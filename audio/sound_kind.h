#pragma once
// What kind of sound a sound is (the content's loudness kinds: speech, music,
// ambience, beacon, footstep, effect), and the volume group the player sets
// for it: voices, music, ambience and beacons, effects.
#include <array>
#include <string>
#include <string_view>

namespace vh2 {

enum class VolumeGroup { Voices, Music, Ambience, Effects };

inline constexpr std::array<VolumeGroup, 4> ALL_VOLUME_GROUPS = {VolumeGroup::Voices, VolumeGroup::Music,
                                                                 VolumeGroup::Ambience, VolumeGroup::Effects};

// A sound's kind told from its name, for data that does not say: recorded
// lines carry SPEECH in their names, memories and warnings their own
// prefixes, and so on. Anything unrecognised is an effect.
std::string kind_by_name(std::string_view name);
// The kind given, else the kind told by the name.
std::string kind_of(std::string_view kind, std::string_view name);
// speech: voices; music: music; ambience and beacon: ambience; everything else: effects.
VolumeGroup volume_group(std::string_view kind);

}  // namespace vh2
