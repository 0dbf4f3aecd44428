#include "input/move_interpretor.h"

#include "core/conversions.h"
#include "core/message_names.h"

namespace vh2 {

namespace {

// Tokens of this interpreter's delayed re-evaluations, one per purpose.
constexpr const char* FEET_RECHECK = "feet recheck";
constexpr const char* JUMP_VIEW_END = "jump view end";
constexpr const char* HAND_VIEW_END = "hand view end";
constexpr const char* CLAP_VIEW_END = "clap view end";

// Whether less than `limit` lies between the stamp and now, either way round.
// Written as a comparison with stamp + limit, the same sum the bus forms for a
// call made `limit` after the stamp, so a re-check that falls due exactly then
// sees the full time as passed.
bool within(double now, double stamp, double limit) {
  return now >= stamp ? now < stamp + limit : stamp < now + limit;
}

Params view_params(const MoveInterpretor::View& view) {
  return Params{{std::string(MoveInterpretor::LEFT), view.left}, {std::string(MoveInterpretor::RIGHT), view.right}};
}

}  // namespace

MoveInterpretor::MoveInterpretor(MessageBus& bus) : bus_(bus, this) {
  bus_.subscribe(VGE_MESSAGE_SetControlSettingsToDefault, [this](auto, const Params&) { set_settings_to_default(); });
  bus_.subscribe(VGE_MESSAGE_EnableWalk, [this](auto, const Params&) {
    can_walk_ = true;
    update_feet_view(NONE);
  });
  bus_.subscribe(VGE_MESSAGE_DisableWalk, [this](auto, const Params&) {
    can_walk_ = false;
    update_feet_view(NONE);
  });
  bus_.subscribe(VGE_MESSAGE_EnableRotation, [this](auto, const Params&) { can_rotate_ = true; });
  bus_.subscribe(VGE_MESSAGE_DisableRotation, [this](auto, const Params&) { can_rotate_ = false; });
  bus_.subscribe(VGE_MESSAGE_EnableJump, [this](auto, const Params&) { can_jump_ = true; });
  bus_.subscribe(VGE_MESSAGE_DisableJump, [this](auto, const Params&) { can_jump_ = false; });
  bus_.subscribe(VGE_MESSAGE_EnableHands, [this](auto, const Params&) {
    can_use_hands_ = true;
    update_hands_view(NONE);
  });
  bus_.subscribe(VGE_MESSAGE_DisableHands, [this](auto, const Params&) {
    can_use_hands_ = false;
    update_hands_view(NONE);
  });
  const auto swim = [this](auto, const Params&) {
    update_hands_view(NONE);
    update_feet_view(NONE);
  };
  bus_.subscribe(VGE_MESSAGE_EnableSwim, swim);
  bus_.subscribe(VGE_MESSAGE_DisableSwim, swim);
  bus_.subscribe(VGE_MESSAGE_PlayerStateDidChange,
                 [this](auto, const Params& params) { player_state_did_change(params); });
  lock_controls();
}

void MoveInterpretor::lock_controls() {
  can_walk_ = can_rotate_ = can_jump_ = can_use_hands_ = false;
  update_feet_view(NONE);
  update_hands_view(NONE);
}

void MoveInterpretor::set_settings_to_default() {
  can_walk_ = true;
  can_rotate_ = true;
  can_use_hands_ = true;
  can_jump_ = false;
  player_state_ = 0;
  update_feet_view(NONE);
  update_hands_view(NONE);
}

std::string* MoveInterpretor::foot_view(std::string_view foot) {
  if (foot == LEFT) return &feet_.left;
  if (foot == RIGHT) return &feet_.right;
  return nullptr;
}

std::optional<double>* MoveInterpretor::foot_stamp(std::string_view foot) {
  if (foot == LEFT) return &last_left_foot_;
  if (foot == RIGHT) return &last_right_foot_;
  return nullptr;
}

// One foot under the walking rule. May post a shuffle and free the last foot.
std::string MoveInterpretor::judge_foot(std::string_view foot) {
  const auto& stamp = *foot_stamp(foot);
  bool is_last = last_foot_ && *last_foot_ == foot;
  if (!is_last) return std::string(ON);
  // An absent stamp counts as a gap of 0: the foot stays off.
  double now = bus_.bus().now();
  if (!stamp || within(now, *stamp, FOOT_LOCKOUT)) return std::string(OFF);
  if (within(now, *stamp, SHUFFLE_MAX)) {
    bus_.post(VGE_ACTION_Shuffle);
    last_foot_ = std::string(NONE);
  }
  return std::string(ON);
}

void MoveInterpretor::update_feet_view(std::string_view arg) {
  if (!can_walk_) {
    feet_ = {std::string(OFF), std::string(OFF)};
  } else if (arg == JUMP_ARG) {
    feet_ = {std::string(JUMP), std::string(JUMP)};
  } else if (arg == ALL_ON_ARG) {
    feet_ = {std::string(ON), std::string(ON)};
  } else if (player_state_ == STATE_TRIPPING) {
    feet_ = {std::string(OFF), std::string(OFF)};
  } else {
    feet_.left = judge_foot(LEFT);
    feet_.right = judge_foot(RIGHT);
  }
  post_feet_view();
}

void MoveInterpretor::post_feet_view() { bus_.post(VGE_MESSAGE_UpdateFeetView, view_params(feet_)); }

void MoveInterpretor::post_hands_view() { bus_.post(VGE_MESSAGE_UpdateHandsView, view_params(hands_)); }

bool MoveInterpretor::foot_pressed(std::string_view foot) {
  std::string* view = foot_view(foot);
  if (!view || !can_walk_ || player_state_ == STATE_TRIPPING || *view == OFF) return false;
  *view = std::string(PRESSED);
  post_feet_view();
  return true;
}

bool MoveInterpretor::foot_released(std::string_view foot) {
  std::string* view = foot_view(foot);
  if (!view || !can_walk_ || player_state_ == STATE_TRIPPING || *view == OFF) return false;
  double now = bus_.bus().now();

  // The same foot again soon after its own step, while it is the later of the
  // two, is a trip. Equal stamps never trip.
  bool trip = false;
  if (last_left_foot_ && last_right_foot_) {
    if (*last_right_foot_ > *last_left_foot_ && foot == RIGHT) trip = within(now, *last_right_foot_, SAME_FOOT_TRIP);
    if (*last_left_foot_ > *last_right_foot_ && foot == LEFT) trip = within(now, *last_left_foot_, SAME_FOOT_TRIP);
  }

  const Params params{{"lastFoot", std::string(foot)}};
  if (trip) {
    bus_.post(VGE_ACTION_Trip, params);
  } else {
    *foot_stamp(foot) = now;
    bus_.post(VGE_ACTION_OneStep, params);
    last_foot_ = std::string(foot);
  }
  // The player has already answered the action (a new state reaches us
  // synchronously) when the feet are judged again here.
  update_feet_view(foot);
  bus_.dispatch_async([this] { schedule_feet_rechecks(); });
  return !trip;
}

// Only the newest step's pair of re-checks is ever pending.
void MoveInterpretor::schedule_feet_rechecks() {
  bus_.cancel(FEET_RECHECK);
  for (double delay : RECHECK_DELAYS) {
    bus_.call_after(delay, [this] { update_feet_view(NONE); }, bus_.token(FEET_RECHECK));
  }
}

void MoveInterpretor::player_state_did_change(const Params& params) {
  int state = params.contains("state") ? static_cast<int>(ns_int(params.get("state"))) : player_state_;
  if (state != player_state_) {
    // Judged with the old state still stored: the state a trip recovers from
    // keeps the feet off until the next re-check.
    update_feet_view(NONE);
    player_state_ = state;
    update_hands_view(NONE);
  }
  if (state == STATE_TRIPPING) {
    double now = bus_.bus().now();
    last_left_foot_ = now;
    last_right_foot_ = now;
  }
}

bool MoveInterpretor::hand_pressed(std::string_view hand) {
  if (hand != LEFT && hand != RIGHT) return false;
  if (!can_use_hands_ || player_state_ == STATE_TRIPPING) return false;
  (hand == LEFT ? last_left_hand_ : last_right_hand_) = bus_.bus().now();
  bus_.post(VGE_ACTION_Hand, Params{{"Hand", std::string(hand)}});
  bus_.cancel(HAND_VIEW_END);
  bus_.call_after(HANDS_VIEW_TIME, [this] { update_hands_view(NONE); }, bus_.token(HAND_VIEW_END));
  return true;
}

bool MoveInterpretor::hands_clapped() {
  if (!can_use_hands_ || player_state_ == STATE_TRIPPING) return false;
  double now = bus_.bus().now();
  last_left_hand_ = now;
  last_right_hand_ = now;
  update_hands_view(JUMP_ARG);
  bus_.cancel(CLAP_VIEW_END);
  bus_.call_after(HANDS_VIEW_TIME, [this] { update_hands_view(ALL_ON_ARG); }, bus_.token(CLAP_VIEW_END));
  bus_.post(VGE_ACTION_HandsClapped);
  return true;
}

void MoveInterpretor::update_hands_view(std::string_view arg) {
  if (!can_use_hands_) {
    hands_ = {std::string(OFF), std::string(OFF)};
  } else if (arg == ALL_ON_ARG) {
    hands_ = {std::string(ON), std::string(ON)};
  } else if (arg == JUMP_ARG) {
    hands_ = {std::string(PRESSED), std::string(PRESSED)};
  } else if (player_state_ == STATE_TRIPPING) {
    hands_ = {std::string(OFF), std::string(OFF)};
  } else {
    double now = bus_.bus().now();
    const auto judge = [now](const std::optional<double>& stamp) {
      return std::string(stamp && within(now, *stamp, HANDS_VIEW_TIME) ? PRESSED : ON);
    };
    hands_ = {judge(last_left_hand_), judge(last_right_hand_)};
  }
  post_hands_view();
}

bool MoveInterpretor::jump() {
  if (player_state_ == STATE_TRIPPING || !can_jump_) return false;
  last_left_foot_.reset();
  last_right_foot_.reset();
  update_feet_view(JUMP_ARG);
  bus_.dispatch_async([this] {
    bus_.cancel(JUMP_VIEW_END);
    bus_.call_after(JUMP_VIEW_TIME, [this] { update_feet_view(ALL_ON_ARG); }, bus_.token(JUMP_VIEW_END));
  });
  bus_.post(VGE_ACTION_Jump);
  return true;
}

bool MoveInterpretor::rotate_by(double radians) {
  if (!can_rotate_) return false;
  bus_.post(VGE_ACTION_RotatePlayerFromAngle, Params{{"value", radians}});
  return true;
}

}  // namespace vh2
