#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/output_file.h"
#include "platform/result.h"

namespace pitlane {

class CarController;
class GhostCar;

// A CSV log of every car after every physics step, for tuning and for tests:
//
//   t,car,x,y,z,yaw,vx,vy,vz,speed,kmh,wheels,place,lap,distance
//
// one row per active CarController in the loaded scenes, ordered by playerNumber and then by
// creation. t is the fixed time (s), car the playerNumber, x..z the car's world position, yaw
// its heading in degrees, vx..vz its velocity and speed its length (units/s), kmh the speed
// readout and wheels the wheels that touched the ground in that step; place is the car's race
// position (0 while it has none, or outside a race), lap its route lap (1 from the start; it
// goes up where the route starts, a little before the line) and distance its progress along
// the route in that lap (units). A Time Trial ghost adds a row as car 0 (its velocity from its
// replayed poses, no wheels, no place, lap or distance).
class CarTrace {
 public:
  // Creates (or truncates) the file and writes the header; the error names the file.
  static platform::Result<std::unique_ptr<CarTrace>> Open(const std::filesystem::path& file);
  ~CarTrace();
  CarTrace(const CarTrace&) = delete;
  CarTrace& operator=(const CarTrace&) = delete;

  // Writes rows after every physics step of `engine` from now on. The rows stop when the trace
  // is destroyed, even if the engine runs on.
  void Attach(platform::Engine& engine);
  // Hands the rows written so far to the file (a windowed run flushes every frame, so a reader
  // can follow the race live).
  void Flush();
  // Stops the rows and closes the file: an error naming the file when any row could not be
  // written (a full disk), so a front door never reports a cut-short trace as written.
  platform::Status Finish();

 private:
  struct Sink {
    std::unique_ptr<platform::OutputFile> file;
    std::vector<CarController*> cars;     // reused every step
    std::vector<const GhostCar*> ghosts;  // reused every step
    void WriteStep(platform::Engine& engine);
  };
  explicit CarTrace(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}

  // Shared with the engine's observer, so a trace that goes first leaves it a closed sink.
  std::shared_ptr<Sink> sink_;
};

}  // namespace pitlane
