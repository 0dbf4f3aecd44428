/*
 * Checks what is concluded about the sound output: whether a device name looks virtual, which
 * warnings follow from the name and the mono setting, how the printed macOS mono setting is read,
 * and how a command runs under a time limit. The first three are tables of cases fed to
 * parameterised tests, in which an empty optional stands for something not known. The remaining
 * tests ask the running system or start real processes.
 */
#include "util/output_checks.h"

#include <gtest/gtest.h>

#include <chrono>

#include "util/mono_mix.h"

namespace vh2 {
namespace {

struct DeviceCase {
  std::optional<std::string> name;
  bool virtual_device;
};

class DeviceNames : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceNames, HintsMatchInLowerCaseAnywhere) {
  EXPECT_EQ(device_looks_virtual(GetParam().name), GetParam().virtual_device) << GetParam().name.value_or("(absent)");
}

// The word cable is no hint by itself: "Cable" stays ordinary, while "CABLE Output (2- VB-Audio
// Point)" counts as virtual. An empty name and an absent one are both ordinary, so a device that
// cannot be named raises no warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceNames,
    ::testing::Values(DeviceCase{"Speakers (VB-Audio Virtual Cable)", true}, DeviceCase{"Headphones", false},
                      DeviceCase{"CABLE Output (2- VB-Audio Point)", true}, DeviceCase{"VoiceMeeter Input", true},
                      DeviceCase{"BlackHole 2ch", true}, DeviceCase{"Multi-Output Device", true},
                      DeviceCase{"Aggregate Device", true}, DeviceCase{"Monitor of Loopback Analog Stereo", true},
                      DeviceCase{"NVIDIA Virtual Audio Device (Wave Extensible) (WDM)", true},
                      DeviceCase{"Speakers (Realtek High Definition Audio)", false}, DeviceCase{"", false},
                      DeviceCase{std::nullopt, false}, DeviceCase{"Cable", false}));

// An empty mono means that the setting could not be determined, which warns no more than false
// does. The text in what only labels a failure.
struct WarningCase {
  const char* what;
  std::optional<std::string> device;
  std::optional<bool> mono;
  host::Platform platform;
  std::vector<std::string> warnings;
};

class Warnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, MonoFirstThenTheDevice) {
  const auto& c = GetParam();
  EXPECT_EQ(warnings_for(c.device, c.mono, c.platform), c.warnings) << c.what;
}

// Contains the device name word for word, so it fits only the cases that use that same device.
const std::string kDeviceWarning =
    "Output is going to Speakers (VB-Audio Virtual Cable), which looks like a virtual or routing device rather than "
    "headphones.";

// The vectors are compared in order, so the case with both warnings also fixes that mono comes
// first. The mono text depends on the platform given in the case, not on the one running the test.
INSTANTIATE_TEST_SUITE_P(
    Cases, Warnings,
    ::testing::Values(
        WarningCase{"undetermined, ordinary", "Headphones", std::nullopt, host::Platform::Windows, {}},
        WarningCase{"mono off, ordinary", "Headphones", false, host::Platform::Windows, {}},
        WarningCase{"undetermined, virtual", "Speakers (VB-Audio Virtual Cable)", std::nullopt,
                    host::Platform::Linux, {kDeviceWarning}},
        WarningCase{"mono on, virtual", "Speakers (VB-Audio Virtual Cable)", true, host::Platform::Windows,
                    {WINDOWS_MONO_WARNING, kDeviceWarning}},
        WarningCase{"mono on, ordinary, macOS", "MacBook Pro Speakers", true, host::Platform::MacOS,
                    {MACOS_MONO_WARNING}}));

TEST(Warnings, OnThisPlatformTheMonoMixIsUndetermined) {
  // GTEST_SKIP returns from the test, so nothing below runs on other platforms, where the setting
  // may have a real answer.
  if (host::platform() != host::Platform::Linux) GTEST_SKIP() << "Linux only";
  EXPECT_EQ(mono_mix_enabled(), std::nullopt);
  EXPECT_TRUE(warnings_for(std::string("Headphones")).empty());
  EXPECT_EQ(warnings_for(std::string("Speakers (VB-Audio Virtual Cable)")), std::vector<std::string>{kDeviceWarning});
}

// A non-zero exit code outweighs the output: "1\n" with code 1 gives no answer.
struct DefaultsCase {
  int exit_code;
  std::string output;
  std::optional<bool> answer;
};

class MacDefaults : public ::testing::TestWithParam<DefaultsCase> {};

TEST_P(MacDefaults, OutputReadAsAnAnswer) {
  EXPECT_EQ(parse_mono_defaults_output(GetParam().exit_code, GetParam().output), GetParam().answer)
      << GetParam().output;
}

// Stops after the opening plist tag; each case adds its value and the closing tag.
const std::string kPlistHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";

// Space around the text is ignored, and digits mean on unless they are exactly "0": "  0 " is
// false, but "00" and "12" are true. A sign or a word gives no answer. In a plist only the true
// and false elements count, so a string holding 1 gives none, nor does a plist that breaks off.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacDefaults,
    ::testing::Values(DefaultsCase{0, "1\n", true}, DefaultsCase{0, "0\n", false}, DefaultsCase{0, "  0 ", false},
                      DefaultsCase{0, "00", true}, DefaultsCase{0, "12", true}, DefaultsCase{1, "1\n", std::nullopt},
                      DefaultsCase{0, "", std::nullopt}, DefaultsCase{0, " \n", std::nullopt},
                      DefaultsCase{0, "yes", std::nullopt}, DefaultsCase{0, "-1", std::nullopt},
                      DefaultsCase{0, kPlistHead + "<true/></plist>\n", true},
                      DefaultsCase{0, kPlistHead + "<false/></plist>\n", false},
                      DefaultsCase{0, kPlistHead + "<string>1</string></plist>\n", std::nullopt},
                      DefaultsCase{0, "<plist", std::nullopt}));

TEST(TimedCommand, OutputExitCodeAndFailures) {
  // A non-zero exit code is still a result, and only standard output is collected, so "oops" does
  // not appear. No result at all means that the program could not start, was ended by a signal or
  // was never named.
  auto r = run_with_time_limit({"/bin/sh", "-c", "echo hi; echo oops >&2; exit 3"}, 5.0);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(r->output, "hi\n");
  EXPECT_FALSE(run_with_time_limit({"/no/such/program"}, 1.0).has_value());
  // $$ is the shell's own process id, so the shell kills itself and leaves no exit code to report.
  EXPECT_FALSE(run_with_time_limit({"/bin/sh", "-c", "kill -9 $$"}, 5.0).has_value());
  EXPECT_FALSE(run_with_time_limit({}, 1.0).has_value());
}

TEST(TimedCommand, AProgramThatOutlivesTheLimitIsKilled) {
  // Still writing, or done writing (its output closed) but still running: the
  // limit holds either way.
  for (const char* script : {"echo started; exec sleep 20", "echo started; exec sleep 20 >&-"}) {
    // The steady clock is not moved by changes to the system time, which could falsify the
    // measured span.
    const auto start = std::chrono::steady_clock::now();
    // exec puts sleep in the shell's place, so the process under the limit is the one that sleeps,
    // not a child that would live on. In the second script >&- closes the output, so its end comes
    // long before the program's.
    auto r = run_with_time_limit({"/bin/sh", "-c", script}, 0.3);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.has_value()) << script;
    // Five seconds leaves a slow machine ample room over the 0.3 second limit, yet is far below
    // the 20 seconds of a sleep that was waited for.
    EXPECT_LT(took, std::chrono::seconds(5)) << script;
  }
}

}  // namespace
}  // namespace vh2
