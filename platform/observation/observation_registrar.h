// Where an observed object reports what happens to its fields, by field
// name: each read (access), and each change before it is made (willSet) and
// after (didSet). The object calls it on the thread that owns it. The
// default registrar ignores every report; tests install a recording one
// (testing/recording_observation_registrar.h).
#ifndef PLATFORM_OBSERVATION_OBSERVATION_REGISTRAR_H_
#define PLATFORM_OBSERVATION_OBSERVATION_REGISTRAR_H_

#include <string_view>

namespace platform::observation {

class ObservationRegistrar {
 public:
  virtual ~ObservationRegistrar() = default;

  virtual void access(std::string_view field) = 0;
  virtual void willSet(std::string_view field) = 0;
  virtual void didSet(std::string_view field) = 0;

  // The process's registrar that ignores every report.
  static ObservationRegistrar& NoOp();
};

}  // namespace platform::observation

#endif  // PLATFORM_OBSERVATION_OBSERVATION_REGISTRAR_H_
