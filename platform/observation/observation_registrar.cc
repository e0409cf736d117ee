/*
 * Supplies one shared registrar with empty report methods, so observed objects can report without
 * a null check.
 */
#include "platform/observation/observation_registrar.h"

namespace platform::observation {
namespace {

class NoOpRegistrar : public ObservationRegistrar {
 public:
  void access(std::string_view) override {}
  void willSet(std::string_view) override {}
  void didSet(std::string_view) override {}
};

}  // namespace

ObservationRegistrar& ObservationRegistrar::NoOp() {
  // Not deleted, so objects destroyed during process exit can still report to it.
  static NoOpRegistrar* registrar = new NoOpRegistrar();
  return *registrar;
}

}  // namespace platform::observation
