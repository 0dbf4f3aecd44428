// The spoken update flow over a real App (SDL's dummy video driver, OpenAL
// Soft's null output) against the updater's loopback servers. The player's
// keys are real SDL key events, each pressed once what comes before it has been
// said (or has happened); every frame counts as half a second of the program's
// clock, so the spoken progress is checked without waiting real seconds.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "apps/app.h"
#include "apps/flow.h"
#include "apps/update_flow.h"
#include "tests/input/sdl_session.h"
#include "tests/support/temp_dir.h"
#include "tests/update/server_environment.h"
#include "tests/update/zip_maker.h"
#include "tests/world/level_rig.h"
#include "update/staging.h"
#include "update/updater.h"

namespace vh2 {
namespace {

using test::eventually;

namespace fs = std::filesystem;
using test::push_key;
using test::push_quit;
using test::ZipMember;

using test::pseudo_random;
using test::servers;
// Registering at namespace scope happens before main runs, so gtest knows of the environment
// before it starts the first test. gtest takes ownership of the object; nothing here may delete
// it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new test::ServerEnvironment);

// Both events go into SDL's queue at once, so the next pump finds the press with its release
// behind it and no key stays held into later steps.
void tap(SDL_Keycode key) {
  push_key(key, true);
  push_key(key, false);
}

// A game that records which build of it ran, in its own folder.
std::string game(const std::string& build) { return "#!/bin/sh\necho " + build + " >> ran.txt\n"; }


struct Line {
  std::string text;
  double at;  // the program's clock when it was said
};

// One step of the player: once `ready` holds, `act` runs at the start of a frame.
struct Step {
  // Asked once a frame for the step at the front of the queue, and not again once it has held. It
  // should only look, since it may be asked many times before it is true.
  std::function<bool()> ready;
  std::function<void()> act;
};

// The App with a player at the keys and a clock of its own.
class PlayedApp : public App {
 public:
  static constexpr int FRAME_LIMIT = 6000;  // about a minute of real frames
  static constexpr double FRAME_SECONDS = 0.5;

  PlayedApp(Reporter& reporter, AppOptions options) : App(reporter, std::move(options)) {}

  // Takes at most one step a frame, before App::pump, so the key events a step pushes are read in
  // the same frame. Steps run strictly in order: while the front one is not ready, those behind it
  // wait, even if their own conditions hold.
  std::vector<InputEvent> pump() override {
    // The test for equality reports the failure and pushes the quit once, though frames may still
    // follow while the flow winds down. The count covers the App's whole life, so several flows
    // run on one App share the limit.
    if (++frames == FRAME_LIMIT) {
      ADD_FAILURE() << "the flow did not end";
      push_quit();
    }
    if (!steps.empty() && steps.front().ready()) {
      // Copied because pop_front destroys the queued step, while its act has still to run.
      auto step = steps.front();
      steps.pop_front();
      step.act();
      // Lines said up to here belong to earlier steps, so a later after_said needs its text said
      // anew. With the server down, for example, the first main menu line lies before the mark,
      // and the Enter that starts the game waits for the second.
      mark = lines.size();
    }
    auto events = App::pump();
    // Set after App::pump so that half a second stands as the frame's length whatever the base
    // call left there. The clock for the recorded lines moves by the same amount, so a gap of
    // three seconds between two lines is six frames.
    last_dt = FRAME_SECONDS;
    now += FRAME_SECONDS;
    return events;
  }
  // Records the line before passing it on, stamped with the clock as the last pump left it. Lines
  // said within one frame therefore share a time.
  void say(const std::string& text) override {
    lines.push_back({text, now});
    App::say(text);
  }
  void show(const std::string& text) override {
    shown.push_back(text);
    App::show(text);
  }

  // The key, once the text has been said since the step before it was taken.
  void after_said(const std::string& text, SDL_Keycode key) {
    // Reads the mark when the condition is asked, not when the step is queued, so tests can queue
    // all their steps before the flow starts. The whole text must match, not a part of it.
    steps.push_back({[this, text] {
                       for (std::size_t i = mark; i < lines.size(); ++i) {
                         if (lines[i].text == text) return true;
                       }
                       return false;
                     },
                     [key] { tap(key); }});
  }
  void then(SDL_Keycode key) {
    // Ready at once, but still one step a frame: two of these in a row press their keys in two
    // successive frames, each handled before the next.
    steps.push_back({[] { return true; }, [key] { tap(key); }});
  }
  void when(std::function<bool()> ready, std::function<void()> act) { steps.push_back({ready, act}); }

  std::vector<std::string> said() const {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
  }
  // Searches every line since the list was last cleared, whatever the mark says, unlike
  // after_said.
  bool has_said(const std::string& text) const {
    for (const auto& l : lines) {
      if (l.text == text) return true;
    }
    return false;
  }

  std::deque<Step> steps;
  std::vector<Line> lines;
  std::vector<std::string> shown;
  // Where the lines said since the last step taken begin.
  std::size_t mark = 0;
  int frames = 0;
  double now = 0;
};

constexpr const char* OLD = "2026-09-29";
constexpr const char* NEW = "2026-10-01";
const std::string NOT_NOW = "Not now. It will be offered again the next time you start the game.";
const std::string MAIN_MENU = "Vesper Hollow II. Start the game.";

// Gives each test an installed old game, a folder of its own on the shared servers and a recorded
// voice. A test first publishes a release, then calls make with its address, queues the player's
// steps and runs the flow, which pumps the App and so plays them.
class UpdateFlow : public test::SdlSession {
 protected:
  void SetUp() override {
    SdlSession::SetUp();
    ASSERT_TRUE(servers && servers->ok()) << (servers ? servers->problem() : "no servers");
    setenv("VH2_AUDIO_OUTPUT", "null", 1);
    unsetenv("VH2_SILENT");
    // A value left in the environment would take the place of the service address that make puts
    // in the setup.
    unsetenv("VH2_UPDATE_API");
    // The install folder must not lie inside the temporary folder, or the
    // copy counts as running from an unzipped download and cannot update.
    old_tmpdir_ = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    fs::create_directories(dir / "tmp");
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    // The servers outlive the single test, so each test publishes under a name of its own (flow1,
    // flow2 and so on) and cannot pick up another's release.
    static int counter = 0;
    name_ = "flow" + std::to_string(++counter);
    fs::create_directories(servers->www() / name_);

    dir.write("bundle/levels/vesperhollow2/vh2_Intro.json", test::MapBuilder().text());
    setup_.install_dir = dir / "install";
    setup_.user_dir = dir / "user";
    setup_.running_exe = setup_.install_dir / "play";
    setup_.game_exe = "play";
    setup_.asset_name = "VesperHollowII-Linux.zip";
    setup_.asset_prefix = "VesperHollowII-Linux-";
    setup_.version = OLD;
    setup_.handoff = update::HandoffKind::PosixShell;
    setup_.range_limits = setup_.service_limits = {5, 5, 1024};
    // The game the hand-off waits for has already ended, so it goes at once.
    pid_t gone = fork();
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // copied from the test program, which would otherwise print pending text twice.
    if (gone == 0) _exit(0);
    int status = 0;
    // Reaps the child. Until then it would remain as a zombie whose process id still counts as
    // existing, and a hand-off waiting for that id to vanish would go on waiting.
    waitpid(gone, &status, 0);
    setup_.pid = gone;
    // The old game differs from the published one, while the library has the same bytes as in the
    // zip. An update to the default release thus has one file to replace.
    write_installed("play", game("old"), true);
    write_installed("_internal/lib.so", "library");
  }
  void TearDown() override {
    // The App goes first, while SDL and the test's temporary folder setting are still in place.
    // SDL is shut down last.
    app.reset();
    if (old_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    SdlSession::TearDown();
  }

  void write_installed(const std::string& rel, const std::string& text, bool executable = false) {
    auto p = setup_.install_dir / rel;
    fs::create_directories(p.parent_path());
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // permissions change.
    std::ofstream(p, std::ios::binary) << text;
    if (executable) fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }

  // Publishes the newer release (its game, the same library, `parts` new files
  // of 300 KB each) and answers the address of its JSON. `via` is the path
  // prefix the zip is served through.
  std::string publish(const std::string& notes, int parts = 0, const std::string& via = "",
                      const std::string& play = game("new")) {
    // The game is marked as executable in the zip, since the hand-off starts it after putting it
    // in. Calling publish again in one test writes over the same two served files, and the address
    // stays the same.
    std::vector<ZipMember> members = {{.name = "VesperHollowII-Linux/play", .data = play, .unix_mode = 0755},
                                      {.name = "VesperHollowII-Linux/_internal/lib.so", .data = "library"}};
    for (int i = 0; i < parts; ++i) {
      // Each part is made with a different second argument, 10, 11 and so on, so that the parts do
      // not share their content.
      members.push_back({.name = "VesperHollowII-Linux/_internal/part" + std::to_string(i) + ".bin",
                         .data = pseudo_random(300000, 10 + i)});
    }
    auto zip = test::make_zip(members);
    std::ofstream(servers->www() / name_ / "VesperHollowII-Linux.zip", std::ios::binary) << zip;
    auto zip_url = (via.empty() ? servers->base() + "files/" : via) + name_ + "/VesperHollowII-Linux.zip";
    // The shape of a release in GitHub's API. The extra pair of braces makes the assets a list
    // holding one object; without it the three pairs would become the object itself. The size is
    // taken from the finished zip, so it matches what is served.
    nlohmann::json release = {{"tag_name", NEW},
                              {"body", notes},
                              {"assets", {{{"name", "VesperHollowII-Linux.zip"},
                                           {"browser_download_url", zip_url},
                                           {"size", zip.size()}}}}};
    std::ofstream(servers->www() / name_ / "latest.json") << release.dump();
    return servers->base() + "files/" + name_ + "/latest.json";
  }

  // Stores the address in the setup before copying it into the options, so tests can pass the same
  // address to release_at afterwards. Tests that change other parts of the setup do so before this
  // call. The setting for checks at start is changed before any flow runs, as the constructor
  // starts none here.
  PlayedApp& make(const std::string& service_url, bool check_at_start = true) {
    setup_.service_url = service_url;
    AppOptions options;
    options.bundle = dir / "bundle";
    options.config_dir = setup_.install_dir / "config";
    options.engine.config_file = dir / "alsoft.ini";
    options.engine.volume_file = dir / "audio.json";
    options.engine.want_reverb = false;
    options.update = setup_;
    app = std::make_unique<PlayedApp>(reporter, options);
    app->settings().set("checkUpdates", check_at_start);
    return *app;
  }

  // Asks the server directly, past the App and its log of spoken lines, to get a release that can
  // be handed to offer_update without going through the menus.
  std::optional<update::Release> release_at(const std::string& url) { return update::Updater(setup_).check(url); }
  // Each start of a game appends the name of its build, so a result of one line "new" shows that
  // the new build ran once and the old one did not.
  std::string ran() const { return test::read_file(setup_.install_dir / "ran.txt"); }
  std::string log_text() const { return test::read_file(setup_.log_path()); }
  int log_count(const std::string& what) const {
    auto text = log_text();
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // What the speech backend hears: "!" marks a line that cuts off the one before.
  struct Heard : SpeechBackend {
    explicit Heard(std::vector<std::string>& lines) : lines(lines) {}
    bool speak(const std::string& text, bool interrupt) override {
      lines.push_back((interrupt ? "!" : "") + text);
      return true;
    }
    std::vector<std::string>& lines;
  };

  test::TempDir dir{"vh2flow"};
  // Must stand before the reporter: the backend keeps a reference to this list, and members are
  // built in order and destroyed in reverse. The App, which uses the reporter, stands after both
  // for the same reason.
  std::vector<std::string> heard;
  Reporter reporter{std::make_unique<Heard>(heard)};
  std::unique_ptr<PlayedApp> app;
  update::UpdateSetup setup_;
  std::string name_;
  std::optional<std::string> old_tmpdir_;
};

// Takes the notes without their final full stop, because it adds one itself: notes of "Faster
// doors." are passed as "Faster doors".
std::string offer_announce(const std::string& whats_new) {
  return "Update available. Version 2026-10-01 is available. You have 2026-09-29. What is new: " + whats_new +
         ". Update now.";
}

TEST(SpokenChanges, RunsOfWhiteSpaceAreOneBlankAndLongTextsEndAtAWholeWord) {
  // Joins n copies with single blanks, so n words of four letters take 5n - 1 characters. 120
  // words take 599, and one more letter gives exactly 600, which is spoken whole; 150 words take
  // 749 and are cut.
  auto words = [](int n, const std::string& word) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + word;
    return s;
  };
  std::string e_acute;
  // Each of these 700 characters takes two bytes in UTF-8. A cut after 600 characters keeps 1200
  // bytes; counting bytes instead would keep half as many.
  for (int i = 0; i < 700; ++i) e_acute += "\xC3\xA9";
  struct Case {
    std::string what, changes, spoken;
  } cases[] = {
      {"empty", "", ""},
      {"blanks", "Faster doors.\n  Quieter\tsteps.\r\n", "Faster doors. Quieter steps."},
      {"600 exactly", words(120, "abcd") + "e", words(120, "abcd") + "e"},
      {"a word across the cut", words(150, "abcd"), words(120, "abcd") + "..."},
      // The 601st character is a blank: the last word within the 600 is whole and stays.
      {"the cut between words", "y " + std::string(598, 'x') + " more", "y " + std::string(598, 'x') + "..."},
      {"no blank at all", std::string(700, 'x'), std::string(600, 'x') + "..."},
      {"characters, not bytes", e_acute, e_acute.substr(0, 1200) + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(spoken_changes(c.changes), c.spoken);
  }
}

TEST_F(UpdateFlow, AQuietCheckOffersTheReleaseAndYesDownloadsAndHandsOver) {
  std::string long_notes;
  for (int i = 0; i < 150; ++i) long_notes += "abcd ";
  auto& a = make(publish(long_notes + "\n\nThanks to everyone who played."));
  // The 120 whole words that fit within the limit, 599 characters in all. In the offer they end
  // with one full stop, where spoken_changes by itself gives three dots, and the thanks at the end
  // of the notes are not reached.
  std::string cut;
  for (int i = 0; i < 120; ++i) cut += (i ? " " : "") + std::string("abcd");
  const auto offer = "Update available. Version 2026-10-01 is available. You have 2026-09-29. What is new: " + cut +
                     ". Update now.";
  a.after_said(offer, SDLK_RETURN);
  EXPECT_EQ(shell(a), std::nullopt) << "the shell ends so the update can go in";
  EXPECT_TRUE(a.restarting);
  auto said = a.said();
  ASSERT_GE(said.size(), 3u) << testing::PrintToString(said);
  EXPECT_EQ(said[0], MAIN_MENU);
  EXPECT_EQ(said[1], offer);
  EXPECT_EQ(said[2], "Downloading version 2026-10-01. Press Escape to stop.");
  EXPECT_NE(std::find(a.shown.begin(), a.shown.end(), "  [Downloading update]"), a.shown.end());
  // The hand-off put the new build in and started it.
  ASSERT_TRUE(eventually([&] { return !ran().empty(); })) << log_text();
  EXPECT_EQ(ran(), "new\n");
  EXPECT_EQ(test::read_file(setup_.install_dir / "play"), game("new"));
}

TEST_F(UpdateFlow, NotNowIsNotOfferedAgainByAQuietCheckButByTheManualOne) {
  auto& a = make(publish("Faster doors."));
  a.after_said(offer_announce("Faster doors"), SDLK_ESCAPE);
  // Another quiet result arrives after "Not now": the main menu must let it be.
  a.when([&] { return a.has_said(NOT_NOW); }, [&] { a.updates->check(); });
  // The empty act makes this a pure wait. The second result has to be in before the keys go on, or
  // the manual check could start while the quiet one still runs.
  a.when([&] { return log_count("check result: 2026-10-01") == 2; }, [] {});
  // Up from the first row wraps round to the last, "Quit", and the next Up reaches the row above
  // it.
  a.then(SDLK_UP);
  a.then(SDLK_UP);  // "Check for updates"
  a.then(SDLK_RETURN);
  a.after_said(offer_announce("Faster doors"), SDLK_RETURN);  // "Update now"
  EXPECT_EQ(shell(a), std::nullopt);
  EXPECT_TRUE(a.restarting);
  const std::vector<std::string> expected = {MAIN_MENU,
                                             offer_announce("Faster doors"),
                                             NOT_NOW,
                                             MAIN_MENU,
                                             "Bottom. Quit",
                                             "Check for updates",
                                             "Checking for updates.",
                                             offer_announce("Faster doors"),
                                             "Downloading version 2026-10-01. Press Escape to stop."};
  auto said = a.said();
  ASSERT_GE(said.size(), expected.size());
  // Only the beginning is compared: progress lines may follow, and how many depends on how fast
  // the download runs.
  said.resize(expected.size());
  EXPECT_EQ(said, expected);
  EXPECT_EQ(log_count("check result: 2026-10-01"), 2) << "the manual check took the quiet one's result";
}

TEST_F(UpdateFlow, EnterOrEscapeStopsTheDownloadAndNothingStaysStaged) {
  auto& a = make(publish("Faster doors.", 6, servers->faulty_base() + "slow/"), false);
  auto release = release_at(setup_.service_url);
  ASSERT_TRUE(release.has_value());
  for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_RETURN}) {
    SCOPED_TRACE(key == SDLK_ESCAPE ? "Escape" : "Enter");
    // Both rounds use one App. The mark must go back to 0 with the cleared list, or it would point
    // past its end and the offer's line would be missed.
    a.lines.clear();
    a.mark = 0;
    a.after_said(offer_announce("Faster doors"), SDLK_RETURN);
    // Half-way through: some members are in, others still coming.
    a.when([&] { return a.updates->percent() > 0; }, [key] { tap(key); });
    EXPECT_FALSE(offer_update(a, *release));
    EXPECT_FALSE(a.restarting);
    auto said = a.said();
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[said.size() - 2], "Stopping the download.");
    EXPECT_EQ(said.back(), "Download stopped.");
    EXPECT_EQ(std::count(said.begin(), said.end(), "Stopping the download."), 1) << "later presses do nothing";
    EXPECT_FALSE(fs::exists(setup_.staging_dir(NEW)));
    EXPECT_EQ(test::read_file(setup_.install_dir / "play"), game("old"));
  }
}

TEST_F(UpdateFlow, ProgressIsSpokenEveryThreeSecondsAndNeverTwiceTheSame) {
  auto& a = make(publish("Faster doors.", 6, servers->faulty_base() + "slow/"), false);
  auto release = release_at(setup_.service_url);
  ASSERT_TRUE(release.has_value());
  a.after_said(offer_announce("Faster doors"), SDLK_RETURN);
  EXPECT_TRUE(offer_update(a, *release));
  // Means that the download has not begun; real times start at 0. The opening line sets it, so the
  // first progress line also has to keep its distance from that.
  double last = -1;
  std::string last_text;
  int count = 0;
  for (const auto& line : a.lines) {
    if (line.text == "Downloading version 2026-10-01. Press Escape to stop.") last = line.at;
    if (line.text.find(" percent") == std::string::npos) continue;
    ASSERT_GE(last, 0) << "progress before the download began";
    EXPECT_GE(line.at - last, PROGRESS_EVERY) << line.text;
    EXPECT_NE(line.text, last_text) << "the same percentage twice in a row";
    last = line.at;
    last_text = line.text;
    ++count;
  }
  // With fewer than two progress lines the loop above would have had no pair to compare, and would
  // pass without testing the spacing between them.
  EXPECT_GE(count, 2) << testing::PrintToString(a.said());
  // A successful offer leaves the hand-off running in a process of its own. Waiting for the new
  // game keeps the fixture from being torn down while files are still being put in place.
  ASSERT_TRUE(eventually([&] { return !ran().empty(); })) << log_text();
}

TEST_F(UpdateFlow, AServerThatIsDownIsSpokenOfOnlyWhenAskedAndTheGameGoesOn) {
  const auto down = "https://127.0.0.1:" + std::to_string(test::free_port()) + "/latest.json";
  auto& a = make(down);
  // The quiet check fails first, saying nothing.
  a.when([&] { return log_count("check result: none could not reach") == 1; }, [] {});
  a.then(SDLK_UP);
  a.then(SDLK_UP);
  a.then(SDLK_RETURN);
  a.after_said(MAIN_MENU, SDLK_RETURN);  // back in the main menu: start the game
  EXPECT_EQ(shell(a), "vh2_Intro");
  // The whole list is compared, so a line spoken by the failed quiet check between the first menu
  // line and the first key would show up here.
  EXPECT_EQ(a.said(), (std::vector<std::string>{
                          MAIN_MENU, "Bottom. Quit", "Check for updates", "Checking for updates.",
                          "Could not check for updates: could not reach GitHub. Check your internet connection.",
                          MAIN_MENU}));
  EXPECT_FALSE(a.restarting);
}

TEST_F(UpdateFlow, EscapeWhileCheckingStopsWaitingAndTheMainMenuOffersTheResult) {
  auto& a = make(publish("Faster doors.", 0, servers->faulty_base() + "slow/"), false);
  a.then(SDLK_UP);
  a.then(SDLK_UP);
  a.then(SDLK_RETURN);
  a.after_said("Checking for updates.", SDLK_ESCAPE);
  a.after_said(offer_announce("Faster doors"), SDLK_ESCAPE);
  a.after_said(NOT_NOW, SDLK_UP);
  a.then(SDLK_RETURN);  // "Quit"
  EXPECT_EQ(shell(a), std::nullopt);
  auto said = a.said();
  auto stopped = std::find(said.begin(), said.end(), "Stopped checking.");
  auto offered = std::find(said.begin(), said.end(), offer_announce("Faster doors"));
  // The check may finish within the frame of the Escape press; either way it
  // is offered from the main menu, never lost.
  if (stopped != said.end()) {
    EXPECT_LT(stopped, offered) << testing::PrintToString(said);
  }
  // Also covers a gap in the order check above: a missing offer is the end of the list, which lies
  // after any line that was found.
  EXPECT_NE(offered, said.end()) << testing::PrintToString(said);
}

TEST_F(UpdateFlow, TheServiceAsksTheAddressInTheEnvironmentWhenOneIsSet) {
  setenv("VH2_UPDATE_API", "https://127.0.0.1:1/elsewhere.json", 1);
  auto& a = make(publish("Faster doors."), false);
  // Removed before the address is read, so the expectation shows that the variable was taken up
  // when the App was built.
  unsetenv("VH2_UPDATE_API");
  EXPECT_EQ(a.updates->check_url(), "https://127.0.0.1:1/elsewhere.json");
  // Assigning a new App in make would build it before destroying the old one. Letting the old one
  // go first keeps two from existing at once.
  app.reset();
  auto& b = make(publish("Faster doors."), false);
  EXPECT_EQ(b.updates->check_url(), setup_.service_url);
}

TEST_F(UpdateFlow, AReleaseWithEveryFileInPlaceIsNotInstalled) {
  // With the library already the same, this leaves no file that differs. The setup still gives the
  // old version, so the release is offered, and the lack of anything to do is found only after the
  // player accepts.
  write_installed("play", game("new"), true);
  auto& a = make(publish("Faster doors."), false);
  auto release = release_at(setup_.service_url);
  ASSERT_TRUE(release.has_value());
  a.after_said(offer_announce("Faster doors"), SDLK_RETURN);
  EXPECT_FALSE(offer_update(a, *release));
  EXPECT_EQ(a.said().back(), "The update did not work: this copy already has every file of that version.");
  EXPECT_FALSE(a.restarting);
}

TEST_F(UpdateFlow, ACopyThatCannotUpdateItselfSaysWhy) {
  // Set before make, which copies the setup into the App. Asking for a release still works with
  // it, as release_at shows; only the ways to start an update refuse.
  setup_.development_run = true;
  auto& a = make(publish("Faster doors."));
  auto release = release_at(setup_.service_url);
  ASSERT_TRUE(release.has_value());
  EXPECT_FALSE(start_update_check(a));
  EXPECT_FALSE(a.updates->busy()) << "no quiet check from a copy that cannot update";
  EXPECT_FALSE(check_now(a));
  EXPECT_FALSE(offer_update(a, *release));
  EXPECT_EQ(a.said(),
            (std::vector<std::string>{
                "This copy cannot update itself: this is the source version, which updates with git. It is version "
                "2026-09-29.",
                "Version 2026-10-01 is available. You have 2026-09-29. What is new: Faster doors. It cannot update "
                "itself here: this is the source version, which updates with git."}));
  // Each is heard whole: the main menu's row, said next, queues after it.
  a.say("Vesper Hollow II. Check for updates.");
  // The exact match also shows that the line did not interrupt, since an interrupting one would
  // begin with "!".
  EXPECT_EQ(heard.back(), "Vesper Hollow II. Check for updates.");
  EXPECT_EQ(heard.at(heard.size() - 2).rfind("Version 2026-10-01 is available.", 0), 0u)
      << testing::PrintToString(heard);
}

// An update downloaded in an earlier run and not put in.
class ReadyUpdate : public UpdateFlow {
 protected:
  // Checks, plans and downloads with an updater of its own but hands nothing over, which leaves
  // the staging folder as an earlier run would. The requests this causes are then dropped, so
  // later counts hold those of the App alone. A failed assertion in here only leaves this
  // function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void stage() {
    update::Updater u(setup_);
    auto release = u.check(publish("Faster doors."));
    ASSERT_TRUE(release.has_value());
    auto plan = u.build_plan(*release);
    u.download(plan);
    (void)servers->take_requests();
  }
  const std::string ready_announce =
      "Update ready. Version 2026-10-01 is downloaded and ready. Updating closes the game, puts it in place and "
      "starts it again. Your progress is kept. Update now.";
};

TEST_F(ReadyUpdate, IsOfferedBeforeTheMainMenuAndNotNowKeepsIt) {
  ASSERT_NO_FATAL_FAILURE(stage());
  auto& a = make(publish("Faster doors."), false);
  a.after_said(ready_announce, SDLK_ESCAPE);
  a.after_said(MAIN_MENU, SDLK_UP);
  a.then(SDLK_RETURN);  // "Quit"
  EXPECT_EQ(shell(a), std::nullopt);
  EXPECT_EQ(a.said(), (std::vector<std::string>{ready_announce, NOT_NOW, MAIN_MENU, "Bottom. Quit"}));
  EXPECT_FALSE(a.restarting);
  // Publishing writes files straight into the served folder and asks the server nothing, so any
  // request seen here would come from the App.
  EXPECT_TRUE(servers->take_requests().empty()) << "no check with checkUpdates off and an update waiting";
  // The marker is what lets the next start offer the same download again.
  EXPECT_TRUE(fs::exists(setup_.staging_dir(NEW) / update::READY_MARKER));
}

TEST_F(ReadyUpdate, UpdateNowPutsItIn) {
  ASSERT_NO_FATAL_FAILURE(stage());
  auto& a = make(publish("Faster doors."), false);
  a.after_said(ready_announce, SDLK_RETURN);
  EXPECT_EQ(shell(a), std::nullopt);
  EXPECT_TRUE(a.restarting);
  ASSERT_TRUE(eventually([&] { return !ran().empty(); })) << log_text();
  EXPECT_EQ(ran(), "new\n");
}

TEST_F(ReadyUpdate, AStagedUpdateThatCannotStartSaysWhyAndTheGameGoesOn) {
  // A finished download whose payload holds nothing.
  fs::create_directories(update::payload_dir(setup_.staging_dir(NEW)));
  // The marker makes the folder pass for a finished download, so the update is offered as ready.
  // That the payload is empty comes out when the player accepts, and the flow goes on to the main
  // menu instead of ending.
  update::write_ready_marker(setup_.staging_dir(NEW), NEW, {}, {});
  auto& a = make(publish("Faster doors."), false);
  a.after_said(ready_announce, SDLK_RETURN);
  a.after_said(MAIN_MENU, SDLK_RETURN);  // "Start the game"
  EXPECT_EQ(shell(a), "vh2_Intro");
  EXPECT_EQ(a.said(), (std::vector<std::string>{
                          ready_announce,
                          "The update could not start: the downloaded update is empty. Check for updates again.",
                          MAIN_MENU}));
  EXPECT_FALSE(a.restarting);
}

TEST_F(UpdateFlow, WithChecksAtStartOffAndNothingWaitingNothingIsAsked) {
  auto& a = make(publish("Faster doors."), false);
  (void)servers->take_requests();
  a.after_said(MAIN_MENU, SDLK_UP);
  a.then(SDLK_RETURN);  // "Quit"
  EXPECT_EQ(shell(a), std::nullopt);
  EXPECT_EQ(a.said(), (std::vector<std::string>{MAIN_MENU, "Bottom. Quit"}));
  EXPECT_FALSE(a.updates->busy());
  EXPECT_TRUE(servers->take_requests().empty());
}

TEST_F(UpdateFlow, TheFirstStartAfterAnUpdateAnnouncesItOnce) {
  auto& a = make(publish("Faster doors."), false);
  // Only a stored version that is older than the running one is announced. An empty one, as on a
  // first start, gives nothing to compare with.
  struct Case {
    std::string last_version;
    std::vector<std::string> said;
  } cases[] = {
      {"", {}},
      {"2026-09-26-2", {"Updated to version 2026-09-29."}},
      {OLD, {}},
      {"2026-10-05", {}},  // an older build started after a newer one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_version);
    a.lines.clear();
    a.settings().set("lastVersion", c.last_version);
    announce_update_done(a);
    EXPECT_EQ(a.said(), c.said);
    EXPECT_EQ(a.settings().last_version(), OLD);
    // The first call stored the running version whatever was there before, even a newer one, so
    // the second finds them equal and adds no line.
    announce_update_done(a);
    EXPECT_EQ(a.said(), c.said) << "said once";
  }
}

}  // namespace
}  // namespace vh2
