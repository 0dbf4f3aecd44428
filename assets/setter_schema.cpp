/*
 * Answers which type of argument a class's setter takes for a key, and converts a value to that
 * type. A table of what each class declares is combined with each class's chain of bases into one
 * map from class to setter name to type, built on first use and then kept. A lookup turns the key
 * into its setter name and searches that map. The conversion is a separate step: the caller passes
 * it the type that was found.
 */
#include "assets/setter_schema.h"

#include "assets/ascii.h"
#include "core/conversions.h"

namespace vh2 {

namespace {

// One group of keys that share an argument type. The keys point at string literals, which live as
// long as the program.
struct Declared {
  ArgType type;
  std::vector<const char*> keys;
};

// What each class declares itself (a key a derived class declares again with the
// same type is listed once, at the base).
const std::map<std::string, std::vector<Declared>>& declarations() {
  using A = ArgType;
  // The same key may have different types in unrelated classes: "isUnderwater" is Boolean for
  // VGESurface but Integer for VGEPlayer, so a type can be looked up only together with its class.
  static const std::map<std::string, std::vector<Declared>> table{
      {"VGEObjectWithTriggers",
       {{A::Object, {"dicoWithDelayArray", "name", "triggers"}}, {A::Point, {"position"}}}},
      {"VGEGameAgent",
       {{A::Float,
         {"beatDotProd", "beatRadius", "beatRange", "chaseSpeed", "collideRadius", "dryGain", "gain", "shootRange",
          "speed", "squaredDistanceFromPlayer", "wetGain"}},
        {A::Integer, {"activationCounter", "soundPriority", "state"}},
        {A::Boolean,
         {"active", "dead", "followPathWhenInactive", "forceStopCallback", "forceUpdate", "inCollideRange",
          "isInBeatingRange", "isInShootingRange", "notOn4", "paused", "requiresLandscapePicture",
          "requiresPortraitPicture", "requiresUnplug", "stream", "unpausable"}},
        {A::Object,
         {"beatRangeSound", "delegate", "introSound", "path", "pauseSound", "playlistName", "sound", "soundList",
          "soundsFromString"}},
        {A::Point, {"initialPosition"}}}},
      {"VGECollectible",
       {{A::Float, {"collectGain"}},
        {A::Boolean,
         {"cancelWetGain", "collectWithLeftHand", "collectWithRightHand", "collectWithShake", "ignoreLoop",
          "preloadEndMusic", "skippable", "startedEndMusic"}},
        {A::Object, {"collectSound", "loopSound", "nextCollectible"}}}},
      {"VGEEnemy",
       {{A::Float, {"patrolSpeed", "proximitySoundRadius"}},
        {A::Boolean, {"invincible", "invincibleWhenMoving"}},
        {A::Object,
         {"attackSound", "awareSound", "beatenSound", "chaseSound", "notThereSound", "patrolSound", "proximitySound",
          "shotSound", "stillSound"}}}},
      {"VGEFireworks",
       {{A::Float, {"aboutToGoOffTime", "litTime"}},
        {A::Boolean, {"collectWithLeftHand", "collectWithRightHand"}},
        {A::Object, {"aboutToGoSound", "collectSound", "goOffSound", "litSound"}}}},
      {"VGEFollower",
       {{A::Float, {"largeRadius", "smallRadius"}},
        {A::Object, {"beatenSound", "chaseSound", "proximitySound", "scaredSound", "shotSound"}}}},
      {"VGESound",
       {{A::Float, {"fadeInTime", "finalGain"}},
        {A::Boolean,
         {"looping", "needsFadeIn", "onInactiveRail", "onXrail", "onYrail", "preloadEndMusic", "skippable",
          "spatialized", "startedEndMusic"}}}},
      {"VGESurface",
       {{A::Float,
         {"deadlyTime", "deathGain", "followerTime", "footstepsGain", "gain", "lethalAfter", "runBPM", "safeTime",
          "stillLimit", "tripBPM"}},
        {A::Integer, {"activationCounter", "stepTriggerOdds", "surfaceId", "z"}},
        {A::Boolean,
         {"active", "entered", "exited", "followerNotDeadly", "isCircle", "isLethal", "isUnderwater", "isWalled",
          "multipleOnEnter", "notOn4", "paused", "playerIsOnSurface", "unpausable"}},
        {A::Object,
         {"deathCause", "deathSound", "followerAlertSound", "footstepsPrefix", "jumpsTime", "lethalForSurfaceWithName",
          "levelName", "shuffleSound", "sound"}},
        {A::Rect, {"rectangle"}}}},
      {"VGELevel",
       {{A::Float, {"inactivityTime"}},
        {A::Integer, {"picturesTaken"}},
        {A::Boolean, {"isInfinite", "isPaused"}},
        {A::Object, {"hitWallSound", "inactivitySounds", "levelImage"}}}},
      {"VGEPath", {{A::Object, {"name"}}}},
      {"VGEPlayer",
       {{A::Float,
         {"constantSpeed", "dryGain", "footstepsGain", "pathSpeed", "pixelsPerStep", "reloadTime", "reloadTimer",
          "runBPM", "startAngle", "tripBPM", "tripTimePenality", "underwaterMaxDuration", "wetGain"}},
        {A::Integer, {"isUnderwater", "state"}},
        {A::Boolean, {"disableClap", "inCollectibleRange", "shotTouchedATarget"}},
        {A::Object,
         {"beatSound", "clapSound", "currentLevel", "drowningSound", "emptyLeftHandSound", "emptyRightHandSound",
          "footstepsPrefix", "gaggingSound", "jumpSound", "leftHandAction", "playlistName", "rightHandAction",
          "shootSound", "shuffleSound"}}}},
  };
  return table;
}

}  // namespace

const std::map<std::string, std::vector<std::string>, std::less<>>& CLASS_CHAINS() {
  // Each chain starts with the class itself and goes on to its bases. Only the classes that have a
  // row here can be looked up: VGEGameAgent and VGEObjectWithTriggers occur just as links, so
  // asking for them directly finds nothing.
  static const std::map<std::string, std::vector<std::string>, std::less<>> chains{
      {"VGELevel", {"VGELevel", "VGESurface", "VGEObjectWithTriggers"}},
      {"VGESurface", {"VGESurface", "VGEObjectWithTriggers"}},
      {"VGEPlayer", {"VGEPlayer", "VGEObjectWithTriggers"}},
      {"VGEPath", {"VGEPath"}},
      {"VGESound", {"VGESound", "VGEGameAgent", "VGEObjectWithTriggers"}},
      {"VGECollectible", {"VGECollectible", "VGEGameAgent", "VGEObjectWithTriggers"}},
      {"VGEEnemy", {"VGEEnemy", "VGEGameAgent", "VGEObjectWithTriggers"}},
      {"VGEFollower", {"VGEFollower", "VGEGameAgent", "VGEObjectWithTriggers"}},
      {"VGEFireworks", {"VGEFireworks", "VGEGameAgent", "VGEObjectWithTriggers"}},
  };
  return chains;
}

const std::map<std::string, std::map<std::string, ArgType, std::less<>>, std::less<>>& SETTERS() {
  // The lambda runs once, on the first call. It gets the chains and declarations through functions
  // that build their tables on demand, so it does not depend on the order in which static objects
  // are initialised.
  static const auto setters = [] {
    std::map<std::string, std::map<std::string, ArgType, std::less<>>, std::less<>> out;
    for (const auto& [cls, chain] : CLASS_CHAINS()) {
      auto& answers = out[cls];
      // Most derived first: a derived class's declaration stands over its base's.
      for (const auto& link : chain) {
        // Every link named in a chain needs a row in the declarations, even an empty one; without
        // it at() throws std::out_of_range on the first lookup.
        for (const auto& group : declarations().at(link)) {
          // emplace leaves an existing entry alone, which is what lets the first link in the chain
          // win. Assigning with [] instead would let the base override the derived class.
          for (const char* key : group.keys) answers.emplace(setter_for(key), group.type);
        }
      }
    }
    return out;
  }();
  return setters;
}

std::string setter_for(std::string_view key) {
  std::string out = "set";
  out += key;
  // Only the first letter of the key changes: "dryGain" becomes "setDryGain:". As a result "gain"
  // and "Gain" name the same setter. An empty key gives "set:", and the length test keeps the
  // index inside the string's text.
  if (out.size() > 3) out[3] = ascii_upper(out[3]);
  out += ':';
  return out;
}

std::optional<ArgType> setter_type(std::string_view cls, std::string_view key) {
  auto c = SETTERS().find(cls);
  // An unknown class and an unknown key both give an empty result, so the caller cannot tell them
  // apart. For example, "position" on VGESound gives Point through VGEObjectWithTriggers, while on
  // VGEPath, whose chain holds only itself, it gives nothing.
  if (c == SETTERS().end()) return std::nullopt;
  auto s = c->second.find(setter_for(key));
  if (s == c->second.end()) return std::nullopt;
  return s->second;
}

nlohmann::ordered_json kvc_value(ArgType type, const nlohmann::ordered_json& value) {
  switch (type) {
    case ArgType::Float: return ns_float(value);
    case ArgType::Integer: return ns_int(value);
    case ArgType::Boolean: return ns_bool(value);
    // Object, Point and Rect values come back as an unchanged copy. A new kind of argument that
    // needs converting must get its own case, or it will pass through here unnoticed.
    default: return value;
  }
}

}  // namespace vh2
