#pragma once
// The rest of the mix steps back while a character speaks. A line placed
// among beacons, loops and effects near the player can sink to a few LU above
// them, too little to be understood; while any recorded line plays, every
// other volume group (music, ambience and beacons, effects with the player's
// footsteps) is lowered by DUCK_DB, eased in over ATTACK seconds and, once the
// last line has been quiet for HOLD seconds (so lines that follow one another
// do not pump the bed between them), eased back over RELEASE seconds. The
// whole bed moves together and both ears by the same factor, so what a sound's
// level says about its distance against the others, and its bearing, stay.
namespace vh2 {

class VoiceDuck {
 public:
  static constexpr double DUCK_DB = 4.0;
  static constexpr double ATTACK = 0.25;   // seconds from none to the full duck
  static constexpr double HOLD = 0.25;     // seconds after the last line before the bed comes back
  static constexpr double RELEASE = 0.5;   // seconds from the full duck to none

  // Moves the duck `dt` seconds on, a line playing or not; true when its level changed.
  bool step(bool voice_playing, double dt);
  // The lowering now, in decibels at or below 0.
  double db() const { return -DUCK_DB * depth_; }
  // The same as a gain factor.
  double gain() const;

 private:
  double depth_ = 0.0;  // 0: none, 1: the full duck
  double quiet_ = 0.0;  // seconds since a line last played
};

}  // namespace vh2
