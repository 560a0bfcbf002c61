#include <cstring>
#include <string>

#include <CLI/CLI.hpp>

#include "app/game_run.h"
#include "app/settings_command.h"

namespace {

int Main(int argc, char** argv) {
  using pitlane::app::RunOptions;
  if (argc > 1 && std::strcmp(argv[1], "settings") == 0)
    return pitlane::app::RunSettingsCommand(argc - 1, argv + 1);

  CLI::App cli{
      "Pitlane: an arcade racing game.\n  pitlane settings --help  edits the settings store."};
  RunOptions options;
  bool headless = false;
  bool demo = false;
  float frameSeconds = 0.0f;
  std::string input, settings, content, trace;
  cli.add_flag("--headless", headless, "Run with no window or sound");
  cli.add_flag("--demo", demo, "Headless: a scripted demo drive that prints its result");
  cli.add_option("--scene", options.scene, "Scene to start (a name from content/build.json)");
  cli.add_option("--frames", options.frames, "Headless: number of frames to run")
      ->check(CLI::NonNegativeNumber);
  cli.add_option("--seed", options.seed, "Random seed");
  cli.add_option("--frame-dt", frameSeconds, "Headless: frame time in seconds (default 1/60)")
      ->check(CLI::Range(0.0001f, 1.0f));
  cli.add_option("--input", input, "Scripted input timeline (JSON)")->check(CLI::ExistingFile);
  cli.add_option("--settings", settings, "Settings store file");
  cli.add_option("--content", content, "Content folder (for mods and tests)")
      ->check(CLI::ExistingDirectory);
  cli.add_option("--trace", trace, "Write a CSV row per physics step per car");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = cli.exit(error);
    return status == 0 ? 0 : pitlane::app::kExitBadInput;
  }
  if (frameSeconds > 0.0f) options.frameSeconds = frameSeconds;
  options.input = input;
  options.settings = settings;
  options.content =
      content.empty() ? pitlane::app::FindContent(argv[0]) : std::filesystem::path(content);
  options.trace = trace;
  if (demo) return pitlane::app::RunDemo(options);
  return headless ? pitlane::app::RunHeadless(options) : pitlane::app::RunWindowed(options);
}

}  // namespace

int main(int argc, char** argv) {
  return Main(argc, argv);
}
