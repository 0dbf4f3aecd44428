#pragma once
// Every message name of the engine, defined once. Code names a message by its
// constant (`bus.post(VGE_ACTION_OneStep, ...)`); no other file spells one out.
//
// Three families, told apart by their prefix:
//   VGE_ACTION_   a player action resolved from input;
//   VGE_INPUT_    a raw input event of the device;
//   VGE_MESSAGE_  everything else: commands to agents, floors, the level and the
//                 game, and reports of what happened. Level scripts can send
//                 only these (see message_name).
#include <array>
#include <string>
#include <string_view>

namespace vh2 {

inline constexpr std::string_view ACTION_PREFIX = "VGE_ACTION_";
inline constexpr std::string_view INPUT_PREFIX = "VGE_INPUT_";
inline constexpr std::string_view MESSAGE_PREFIX = "VGE_MESSAGE_";

// The list of names, kept as one X-macro so that each constant's text is its
// own identifier and cannot drift from it.
#define VH2_MESSAGE_NAMES(X) \
  /* Player actions, resolved from input by the move interpreter, the frame loop and the player. */ \
  X(VGE_ACTION_OneStep) \
  X(VGE_ACTION_Trip) \
  X(VGE_ACTION_Shuffle) \
  X(VGE_ACTION_Hand) \
  X(VGE_ACTION_HandsClapped) \
  X(VGE_ACTION_Jump) \
  X(VGE_ACTION_RotatePlayerFromAngle) \
  X(VGE_ACTION_RotatePlayerToFixedAngle) \
  X(VGE_ACTION_Shake) \
  /* Raw input events of the device: the skip press and the phone's orientation. */ \
  X(VGE_INPUT_DoubleTap) \
  X(VGE_INPUT_CheckDeviceRotation) \
  X(VGE_INPUT_RotateDevice) \
  /* Commands to agents and the player. */ \
  X(VGE_MESSAGE_ActivateAgentWithName) \
  X(VGE_MESSAGE_DeactivateAgentWithName) \
  X(VGE_MESSAGE_ResetAgentWithName) \
  X(VGE_MESSAGE_DeallocAgentWithName) \
  X(VGE_MESSAGE_ActivateTriggerWithName) \
  X(VGE_MESSAGE_CollectAgentWithName) \
  X(VGE_MESSAGE_MoveAgentToPosition) \
  X(VGE_MESSAGE_FollowPathWithName) \
  X(VGE_MESSAGE_MakePlayerFollowPathWithName) \
  X(VGE_MESSAGE_StopFollowingPath) \
  X(VGE_MESSAGE_ChangeSoundListOnAgentWithName) \
  X(VGE_MESSAGE_PlaySpatialSoundOnAgentWithName) \
  X(VGE_MESSAGE_FadeOutAgentWithName) \
  X(VGE_MESSAGE_PauseAgents) \
  X(VGE_MESSAGE_UnpauseAgents) \
  X(VGE_MESSAGE_SendAgentAwayFromPlayer) \
  X(VGE_MESSAGE_SendAgentToInitialPosition) \
  X(VGE_MESSAGE_AlertAllEnemies) \
  X(VGE_MESSAGE_PlaySound) \
  X(VGE_MESSAGE_MovePlayerToPosition) \
  X(VGE_MESSAGE_ChangeHandAction) \
  X(VGE_MESSAGE_ApplyBpmConstraint) \
  X(VGE_MESSAGE_ApplyProximityRadiusToPlayer) \
  X(VGE_MESSAGE_ResetUnderwaterTimer) \
  X(VGE_MESSAGE_Vibrate) \
  X(VGE_MESSAGE_DisableClap) \
  X(VGE_MESSAGE_EnableClap) \
  /* Control gates of the move interpreter. */ \
  X(VGE_MESSAGE_SetControlSettingsToDefault) \
  X(VGE_MESSAGE_EnableWalk) \
  X(VGE_MESSAGE_DisableWalk) \
  X(VGE_MESSAGE_EnableHands) \
  X(VGE_MESSAGE_DisableHands) \
  X(VGE_MESSAGE_EnableRotation) \
  X(VGE_MESSAGE_DisableRotation) \
  X(VGE_MESSAGE_EnableJump) \
  X(VGE_MESSAGE_DisableJump) \
  X(VGE_MESSAGE_EnableSwim) \
  X(VGE_MESSAGE_DisableSwim) \
  /* The level and its floors. */ \
  X(VGE_MESSAGE_SetLethalForSurfaceWithName) \
  X(VGE_MESSAGE_ChangeReverbSettings) \
  X(VGE_MESSAGE_ChangeInactivitySoundList) \
  X(VGE_MESSAGE_ChangeInactivityTime) \
  X(VGE_MESSAGE_ShutDownLevel) \
  X(VGE_MESSAGE_LevelInited) \
  X(VGE_MESSAGE_PlayerWalkedOnSurfaceWithId) \
  X(VGE_MESSAGE_RemoveFullScreenImage) \
  /* The game around the level. */ \
  X(VGE_MESSAGE_LoadLevelWithName) \
  X(VGE_MESSAGE_PresentAdiosVC) \
  X(VGE_MESSAGE_SetPauseText) \
  X(VGE_MESSAGE_ShowSkipButton) \
  X(VGE_MESSAGE_RemoveSkipButton) \
  X(VGE_MESSAGE_PreloadEndMusic) \
  X(VGE_MESSAGE_PlayEndMusic) \
  X(VGE_MESSAGE_FadeOutMenuAtmos) \
  /* Reports of what happened. */ \
  X(VGE_MESSAGE_PlayerMovedToPosition) \
  X(VGE_MESSAGE_PlayerStateDidChange) \
  X(VGE_MESSAGE_PlayerDidRotateToFixedAngle) \
  X(VGE_MESSAGE_PlayerStartsToRun) \
  X(VGE_MESSAGE_PlayerDidTrip) \
  X(VGE_MESSAGE_PlayerDidCollideAWall) \
  X(VGE_MESSAGE_PlayerDidShoot) \
  X(VGE_MESSAGE_PlayerDidThrow) \
  X(VGE_MESSAGE_PlayerDidBeat) \
  X(VGE_MESSAGE_InCollideRangeValueChanged) \
  X(VGE_MESSAGE_StartedSoundWithPriority) \
  X(VGE_MESSAGE_AgentActivityChanged) \
  X(VGE_MESSAGE_AgentEnteredOrExitedShootRange) \
  X(VGE_MESSAGE_AgentDidDie) \
  X(VGE_MESSAGE_FollowerDidDie) \
  X(VGE_MESSAGE_FollowerIsClose) \
  X(VGE_MESSAGE_FollowerIsFar) \
  X(VGE_MESSAGE_AudioRouteChanged) \
  X(VGE_MESSAGE_UpdateFeetView) \
  X(VGE_MESSAGE_UpdateHandsView)

#define VH2_DECLARE_MESSAGE(id) inline constexpr std::string_view id = #id;
VH2_MESSAGE_NAMES(VH2_DECLARE_MESSAGE)
#undef VH2_DECLARE_MESSAGE

// Every name above, in the order above.
#define VH2_LIST_MESSAGE(id) id,
inline constexpr std::array MESSAGE_NAMES = {VH2_MESSAGE_NAMES(VH2_LIST_MESSAGE)};
#undef VH2_LIST_MESSAGE
#undef VH2_MESSAGE_NAMES

// The message a level script's statement sends: the name itself when it already
// begins with VGE_MESSAGE_, else VGE_MESSAGE_ followed by the name. A script
// naming an action or an input event therefore sends a message nobody hears:
// scripts cannot fake the player's actions.
std::string message_name(std::string_view raw);

}  // namespace vh2
