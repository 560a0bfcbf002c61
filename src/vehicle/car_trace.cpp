/*
 * Samples the cars and ghosts after each physics step and writes them as CSV rows. Open creates
 * the file and its header, Attach registers the observer that calls WriteStep, and Finish or the
 * destructor closes the file. They all work on one shared Sink, whose null file pointer means that
 * the trace is over.
 */
#include "vehicle/car_trace.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "ai/car_path_follow.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "race/game_manager.h"
#include "race/ghost_car.h"
#include "race/lap_counter.h"
#include "vehicle/car_controller.h"

namespace pitlane {

platform::Result<std::unique_ptr<CarTrace>> CarTrace::Open(const std::filesystem::path& file) {
  auto sink = std::make_shared<Sink>();
  auto opened = platform::OutputFile::Create(file, "trace");
  if (!opened) return opened.error();
  sink->file = std::move(*opened);
  sink->file->Write("t,car,x,y,z,yaw,vx,vy,vz,speed,kmh,wheels,place,lap,distance\n");
  // The constructor is private, which std::make_unique couldn't reach.
  return std::unique_ptr<CarTrace>(new CarTrace(std::move(sink)));
}

CarTrace::~CarTrace() {
  // Dropping the file here, and not just the sink, closes it even if something else holds the sink
  // at that moment.
  sink_->file.reset();
}

platform::Status CarTrace::Finish() {
  // A second call finds no file and reports success, so the error of a failed close is returned
  // once.
  if (sink_->file == nullptr) return platform::Ok{};
  platform::Status closed = sink_->file->Close();
  sink_->file.reset();
  return closed;
}

void CarTrace::Attach(platform::Engine& engine) {
  // The observer stays with the engine, so it holds the sink weakly: once the trace is gone the
  // lock fails and the step writes nothing.
  std::weak_ptr<Sink> sink = sink_;
  engine.AddFixedStepObserver([sink, &engine] {
    if (auto alive = sink.lock()) alive->WriteStep(engine);
  });
}

void CarTrace::Flush() {
  if (sink_->file != nullptr) sink_->file->Flush();
}

void CarTrace::Sink::WriteStep(platform::Engine& engine) {
  // After a failed write no more rows are tried; the failure is left for Finish to report.
  if (file == nullptr || file->failed()) return;
  char row[1024];
  const auto write = [this, &row](int length) {
    // snprintf returns a negative number on an error, and on truncation the length the whole row
    // would have had. A length of 1100 is therefore cut to the 1023 characters that row really
    // holds.
    if (length > 0)
      file->Write(
          std::string_view(row, std::min(static_cast<std::size_t>(length), sizeof row - 1)));
  };
  CarController::CollectActiveCars(engine, cars);
  const double t = engine.time().fixedTime;
  // The race's referee, when there is a race: it knows each car's place.
  const Game_Manager* race = Game_Manager::instance.get();
  const LapCounter* referee = race != nullptr ? race->lapcounter.get() : nullptr;
  for (const CarController* car : cars) {
    const platform::Transform& place = car->transform();
    const platform::Vec3 position = place.position();
    const platform::Vec3 velocity = car->rb ? car->rb->velocity() : platform::Vec3(0.0f);
    // Player 1 maps to slot 0, but so does player 0 after the clamp, which is why playerNumber is
    // tested again before the slot is used.
    const auto slot = static_cast<std::size_t>(std::max(car->playerNumber - 1, 0));
    const int racePlace =
        referee != nullptr && car->playerNumber > 0 && slot < referee->carPosition.size()
            ? referee->carPosition[slot]
            : 0;
    const CarPathFollow* follower = car->carPathFollow.get();
    write(std::snprintf(row, sizeof row,
                        "%.2f,%d,%.4f,%.4f,%.4f,%.2f,%.4f,%.4f,%.4f,%.4f,%.0f,%d,%d,%d,%.3f\n", t,
                        car->playerNumber, position.x, position.y, position.z,
                        place.eulerAngles().y, velocity.x, velocity.y, velocity.z,
                        glm::length(velocity), car->Zarvo_KMH(), car->NumberOfWheelThatTouchGround,
                        racePlace, follower != nullptr ? follower->iLapCounter : 0,
                        follower != nullptr ? follower->progressDistance : 0.0f));
  }
  // A Time Trial ghost rides along as car 0: it has no body and no wheels.
  GhostCar::CollectActiveGhosts(engine, ghosts);
  for (const GhostCar* ghost : ghosts) {
    const platform::Transform& place = ghost->ghost()->transform();
    const platform::Vec3 position = place.position();
    const platform::Vec3 velocity = ghost->ghostVelocity();
    const float speed = glm::length(velocity);
    // The literal zeros fill the car column and the last four, wheels to distance, so ghost rows
    // keep the header's 15 columns.
    write(std::snprintf(row, sizeof row, "%.2f,0,%.4f,%.4f,%.4f,%.2f,%.4f,%.4f,%.4f,%.4f,%.0f,0,0,0,0\n",
                        t, position.x, position.y, position.z, place.eulerAngles().y, velocity.x,
                        velocity.y, velocity.z, speed, CarController::SpeedReadout(speed)));
  }
}

}  // namespace pitlane
