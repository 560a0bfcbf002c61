/*
 * Turns a command line, or in a browser the page's arguments, into one run of the game and returns
 * its exit status. Main first hands the settings, server and leaderboard subcommands to their own
 * parsers, then lets CLI11 fill a few option structs from everything else. After that comes a
 * chain of branches in a fixed order: track listing, replay, championship, race, join, demo and
 * plain scene runs. The first branch that applies returns, so moving one changes which option wins
 * when several are given. Conflicting options are reported on stderr and end with kExitBadInput.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "app/championship_run.h"
#include "app/command_line.h"
#include "app/game_run.h"
#include "app/leaderboard_command.h"
#include "app/online_run.h"
#include "app/race_run.h"
#include "app/settings_command.h"
#include "app/window_run.h"
#include "platform/log.h"

#ifdef __EMSCRIPTEN__
#include <vector>

#include "app/web_page.h"
#endif

namespace {

// `--join`: checks what goes with it, then plays one player's online race.
int RunJoinFrontDoor(bool headless, const pitlane::app::RunOptions& options,
                     const pitlane::app::RaceOptions& race, const std::optional<std::string>& name,
                     bool verbose, pitlane::app::JoinOptions join) {
  if (!headless || !race.track.empty()) {
    std::fprintf(stderr,
                 "--join runs headless and races the host's track: add --headless and leave out "
                 "--race (in a window, join from the menu's Online page)\n");
    return pitlane::app::kExitBadInput;
  }
  // An absent --name becomes an empty string here, and RunJoin then puts "Player" in its place.
  join.name = name.value_or("");
  join.autopilot = race.autopilot;
  join.json = race.json;
  if (!verbose) pitlane::platform::Log::SetConsoleLevel(pitlane::platform::Log::Level::Warning);
  return pitlane::app::RunJoin(options, join);
}

int Main(int argc, char** argv) {
  using namespace pitlane::app;
  using pitlane::app::RunOptions;
  // Subcommands are recognised only as the very first argument, before CLI11 sees the line.
  // Dropping one argument makes the subcommand's own name its argv[0]: "pitlane server --port
  // 47800" arrives there as argc 3 with "server", "--port", "47800".
  if (argc > 1 && std::strcmp(argv[1], "settings") == 0)
    return pitlane::app::RunSettingsCommand(argc - 1, argv + 1);
  // FindContent gets this program's argv[0], not the shifted one, because the shifted array starts
  // with the subcommand's name.
  if (argc > 1 && std::strcmp(argv[1], "server") == 0)
    return pitlane::app::RunServerCommand(argc - 1, argv + 1,
                                          pitlane::app::FindContent(argv[0]).string());
  if (argc > 1 && std::strcmp(argv[1], "leaderboard") == 0)
    return pitlane::app::RunLeaderboardCommand(argc - 1, argv + 1,
                                               pitlane::app::FindContent(argv[0]));

  CLI::App cli{
      "Pitlane: an arcade racing game.\n  pitlane settings --help     edits the settings store.\n"
      "  pitlane leaderboard --help  prints a track's Time Trial leaderboard.\n"
      "  pitlane server --help       runs a dedicated online race server."};
  // CLI11 keeps references to these variables and writes into them during parse, so everything
  // bound to an option has to stay in scope until then. The initial values are what an absent
  // option leaves behind.
  RunOptions options;
  bool headless = false;
  bool demo = false;
  // Zero stands for "not given". The option's check starts at 0.0001, so a typed value can't be
  // mistaken for it.
  float frameSeconds = 0.0f;
  std::string input, settings, content, trace;
  cli.add_flag("--headless", headless, "Run with no window or sound");
  cli.add_flag("--demo", demo, "Headless: a scripted demo drive that prints its result");
  cli.add_option("--scene", options.scene, "Scene to start (a name from content/build.json)")
      ->check(NotEmpty("a scene"));
  cli.add_option("--frames", options.frames, "Headless: number of frames to run")
      ->check(WholeNumber(0, std::numeric_limits<int>::max()));
  cli.add_option("--seed", options.seed, "Random seed")->check(Seed());
  // Longer frames would count race time the physics never steps through.
  cli.add_option("--frame-dt", frameSeconds, "Headless: frame time in seconds (default 1/60)")
      ->check(Seconds(0.0001, pitlane::platform::Engine::kLongestSteppedFrame));
  cli.add_option("--input", input, "Scripted input timeline (JSON)")->check(CLI::ExistingFile);
  cli.add_option("--settings", settings, "Settings store file")->check(NotEmpty("a settings file"));
  cli.add_option("--content", content, "Content folder (for mods and tests)")
      ->check(CLI::ExistingDirectory);
  cli.add_option("--trace", trace, "Write a CSV row per physics step per car")
      ->check(NotEmpty("a file to write"));
  std::string record, replay;
  cli.add_option("--record", record, "Race: write the race's recording to this file")
      ->check(NotEmpty("a file to write"));
  cli.add_option("--replay", replay, "Play a recorded race again (headless: print its result)")
      ->check(NotEmpty("a recording"));

  pitlane::app::RaceOptions race;
  bool listTracks = false;
  bool verbose = false;
  // These are optionals so that an absent option can be told from a typed 0. An empty value leaves
  // the choice to the track or to the code that runs the race, while --laps 0 is passed on as a
  // real request.
  std::optional<int> cars, laps;
  std::optional<double> timeLimit;
  std::optional<int> championship;
  std::optional<std::string> name;
  cli.add_option("--race", race.track, "Headless: run a whole race on this track")
      ->check(NotEmpty("a track"));
  cli.add_option("--championship", championship,
                 "Headless: run every race of championship N (1 is the first)")
      ->check(WholeNumber(-1000000, 1000000));
  cli.add_option("--name", name, "Time Trial: the name to enter on the letter wheel");
  cli.add_flag("--list-tracks", listTracks, "Print the tracks with their length");
  cli.add_option("--mode", race.mode, "Race mode: Arcade, TimeTrial or Championship");
  // The race front door checks these itself and says what it accepts.
  cli.add_option("--players", race.players, "Race: 1 or 2 players")->check(AnyWholeNumber());
  cli.add_option("--difficulty", race.difficulty, "Race: 0 Easy, 1 Medium, 2 Expert")
      ->check(AnyWholeNumber());
  cli.add_option("--cars", cars, "Race: cars in the field (Arcade and Championship)")
      ->check(AnyWholeNumber());
  cli.add_option("--laps", laps, "Race: laps (default: the track's)")->check(AnyWholeNumber());
  cli.add_flag("--autopilot", race.autopilot, "Race: the computer drives the players' cars too");
  cli.add_option("--car-pick", race.carPick,
                 "Race: the car of each slot, comma-separated (0 Car_01, 1 Car_02, 2 Car_03), "
                 "repeated over the field")
      ->delimiter(',');
  cli.add_flag("--json", race.json, "Race: print the result as one JSON object");
  bool untilInputEnds = false;
  cli.add_flag("--until-input-ends", untilInputEnds,
               "Headless scene: stop a second after the --input timeline's last event");
  cli.add_option("--time-limit", timeLimit, "Race: simulated seconds before giving up")
      ->check(Seconds(0.001, 1.0e7));
  cli.add_flag("--verbose", verbose, "Race: also print the game's diagnostic lines");

  pitlane::app::JoinOptions join;
  cli.add_option("--join", join.address, "Headless: join the online race at HOST:PORT");

  pitlane::app::WindowRunOptions window;
  std::string screenshot;
  cli.add_option("--width", window.width, "Window: width in pixels")->check(WholeNumber(64, 16384));
  cli.add_option("--height", window.height, "Window: height in pixels")
      ->check(WholeNumber(64, 16384));
  cli.add_flag("--fullscreen", window.fullscreen, "Window: fill the screen (F11 toggles)");
  cli.add_option("--screenshot", screenshot,
                 "Draw --frames frames off screen and write the last as a PNG")
      ->check(NotEmpty("a file to write"));
  cli.add_option("--benchmark-frames", window.benchmarkFrames,
                 "Run this many frames as fast as possible and print the frame times")
      ->check(WholeNumber(0, std::numeric_limits<int>::max()));
  cli.add_flag("--overview", window.overview,
               "Screenshot: the whole track from above at an angle, with no interface");
  cli.add_flag("--gles", window.gles,
               "Drawing: through OpenGL ES 3.0, as in the browser, instead of OpenGL 3.3 core");
  // The flag's default is true in effect and the switch turns it off, so it needs a callback
  // instead of a bound bool. The callback holds a reference to `window` and runs during parse.
  cli.add_flag(
      "--no-vsync", [&window](std::int64_t) { window.vsync = false; },
      "Window: do not wait for the display between frames");
  try {
    // --help also leaves parse as a ParseError. cli.exit prints the help or the error message and
    // returns 0 for help, so only real mistakes are mapped to kExitBadInput, whatever number CLI11
    // uses for them.
    cli.parse(argc, argv);
    // Asks whether the options were typed, not what they hold: a width equal to the default still
    // counts as a size the user gave.
    window.sizeGiven = cli.count("--width") > 0 || cli.count("--height") > 0;
  } catch (const CLI::ParseError& error) {
    const int status = cli.exit(error);
    return status == 0 ? 0 : pitlane::app::kExitBadInput;
  }
  if (demo) {
    // The demo is one fixed drive; quietly dropping what else was asked for would mislead.
    for (const char* other : {"--scene", "--frames", "--race", "--championship", "--screenshot",
                              "--benchmark-frames", "--input"}) {
      if (cli.count(other) > 0) {
        std::fprintf(stderr,
                     "--demo drives the TuningZone for 600 frames with its own timeline: leave "
                     "out %s\n",
                     other);
        return pitlane::app::kExitBadInput;
      }
    }
  }
  // options.frameSeconds stays unset unless --frame-dt was typed, so each runner can apply its own
  // default. RunRace, for one, falls back to a single physics step.
  if (frameSeconds > 0.0f) options.frameSeconds = frameSeconds;
  options.input = input;
  options.settings = settings;
  // An explicit --content folder wins; otherwise the folder is looked up from the program's path.
  // This has to be settled before the track listing below, which reads the content.
  options.content =
      content.empty() ? pitlane::app::FindContent(argv[0]) : std::filesystem::path(content);
  options.trace = trace;
  options.record = record;
  options.replay = replay;
  if (listTracks) return pitlane::app::ListTracks(options);
  // Tested ahead of the replay branch, so --record together with --replay and no --race stops here
  // with this message.
  if (!record.empty() && race.track.empty()) {
    std::fprintf(stderr, "--record writes a race's recording: add --race TRACK\n");
    return pitlane::app::kExitBadInput;
  }
  window.screenshot = screenshot;
  // True for the runs that draw for a file or for timing. windowAsked below is then forced to
  // false, even if a size was typed: with --width 1280 --screenshot a.png, sizeGiven is true and
  // windowAsked is false.
  const bool picture = !screenshot.empty() || window.benchmarkFrames > 0;
  window.windowAsked = !picture && (cli.count("--width") > 0 || cli.count("--height") > 0 ||
                                    window.fullscreen || !window.vsync);
  if (!replay.empty()) {
    // The recording holds the whole set-up; a second one given here would go unheard.
    for (const char* other :
         {"--race", "--championship", "--join", "--scene", "--mode", "--players", "--difficulty",
          "--cars", "--laps", "--autopilot", "--input", "--seed", "--record", "--settings"}) {
      if (cli.count(other) > 0) {
        std::fprintf(stderr, "--replay plays the recording's own race: leave out %s\n", other);
        return pitlane::app::kExitBadInput;
      }
    }
    // Without --verbose the console shows warnings and worse only, which keeps the game's chatter
    // away from the printed result. The other branches that print a result do the same.
    if (!verbose) pitlane::platform::Log::SetConsoleLevel(pitlane::platform::Log::Level::Warning);
    if (headless) return pitlane::app::RunReplay(options, race);
    return pitlane::app::RunWindowed(options, window);
  }
  if (headless && picture) {
    std::fprintf(stderr, "--screenshot and --benchmark-frames draw: leave out --headless\n");
    return pitlane::app::kExitBadInput;
  }
  // Tests that the option was given, not its value, so --championship 0 enters this branch as well
  // and its number is passed on.
  if (championship) {
    if (!headless || !race.track.empty()) {
      std::fprintf(stderr,
                   "--championship runs headless on its own tracks: add --headless and "
                   "leave out --race\n");
      return pitlane::app::kExitBadInput;
    }
    pitlane::app::ChampionshipOptions series;
    series.championship = *championship;
    series.players = race.players;
    series.autopilot = race.autopilot;
    series.json = race.json;
    series.laps = laps;
    series.cars = cars;
    series.timeLimit = timeLimit;
    if (!verbose) pitlane::platform::Log::SetConsoleLevel(pitlane::platform::Log::Level::Warning);
    return pitlane::app::RunChampionship(options, series);
  }
  if (!race.track.empty()) {
    // The optionals are copied over unopened: an empty one tells the race to keep the track's own
    // laps and cars and to work out its time limit.
    race.cars = cars;
    race.laps = laps;
    race.timeLimit = timeLimit;
    race.name = name;
    if (!verbose) pitlane::platform::Log::SetConsoleLevel(pitlane::platform::Log::Level::Warning);
    // The same RaceOptions serve both ways of racing. Headless they go straight to RunRace,
    // otherwise they travel inside `window`.
    if (headless) return pitlane::app::RunRace(options, race);
    window.race = race;
    return pitlane::app::RunWindowed(options, window);
  }
  if (!join.address.empty()) return RunJoinFrontDoor(headless, options, race, name, verbose, join);
  if (demo) return pitlane::app::RunDemo(options);
  // Reached by plain scene runs only. Races and championships got their laps through their own
  // structs and have already returned, so options.laps stays empty for them.
  options.laps = laps;
  options.autopilot = race.autopilot;
  options.untilInputEnds = untilInputEnds;
  return headless ? pitlane::app::RunHeadless(options) : pitlane::app::RunWindowed(options, window);
}

}  // namespace

#ifdef __EMSCRIPTEN__
// In the browser the command line is the page's address (see web_page.h).
int main(int, char**) {
  pitlane::app::KeepSettingsInThePage();
  // `arguments` owns the text and `argv` only points into it, so the strings must not be changed,
  // moved or destroyed while Main runs. The first one takes the place of the program's name, which
  // Main passes to FindContent and CLI11 skips.
  std::vector<std::string> arguments = pitlane::app::PageArguments();
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // C programs expect argv to end with a null pointer. It is not part of the count, which is taken
  // from `arguments`.
  argv.push_back(nullptr);
  return Main(static_cast<int>(arguments.size()), argv.data());
}
#else
int main(int argc, char** argv) {
  return Main(argc, argv);
}
#endif
