// The location manager on Qt Positioning's default source (GeoClue2 on the
// desktop). The source is made when the permission is asked: a system with
// no position source at all answers denied.
#include <QGeoPositionInfoSource>
#include <QObject>
#include <memory>

#include "platform/dispatch/global_queues.h"
#include "platform/location/location_manager.h"
#include "platform/uikit/qt_conversions.h"

namespace platform::location {
namespace {

// Holds one position source, made on first need, and turns its signals into delegate calls that go
// through post(). Starting needs an authorized status, which requestWhenInUseAuthorization() sets
// according to whether a source could be made.
class QtLocationManager : public LocationManager {
 public:
  // Stops the updates while the source still exists; the member is destroyed after this body.
  ~QtLocationManager() override {
    if (source_ != nullptr) source_->stopUpdates();
  }

  AuthorizationStatus authorizationStatus() const override { return status_; }

  void requestWhenInUseAuthorization() override {
    // Once decided, the status stays; a repeated request returns without another delegate call.
    if (status_ != AuthorizationStatus::notDetermined) return;
    // Set before the post, so authorizationStatus() already gives the result when this method
    // returns.
    status_ =
        makeSource() ? AuthorizationStatus::authorizedWhenInUse : AuthorizationStatus::restricted;
    post([](QtLocationManager& self, LocationManagerDelegate& delegate) {
      delegate.didChangeAuthorization(self);
    });
  }

  void setDesiredAccuracy(double metres) override {
    // Kept even without a source, since makeSource() applies it to a new one.
    accuracy_ = metres;
    if (source_ != nullptr) applyAccuracy();
  }

  void startUpdatingLocation() override {
    // Without authorization this returns silently, with no error to the delegate.
    if (status_ != AuthorizationStatus::authorizedWhenInUse || !makeSource()) return;
    source_->startUpdates();
  }

  void stopUpdatingLocation() override {
    if (source_ != nullptr) source_->stopUpdates();
  }

 private:
  // Returns true at once when a source exists, so the signals are connected a single time. Uses
  // shared_from_this(), so the manager must already be owned by a shared_ptr; do not call it from
  // the constructor.
  bool makeSource() {
    if (source_ != nullptr) return true;
    uikit::EnsureToolkit();
    source_.reset(QGeoPositionInfoSource::createDefaultSource(nullptr));
    if (source_ == nullptr) return false;
    applyAccuracy();
    // The source keeps these callbacks and the manager owns the source. A strong pointer here
    // would form a cycle, and the destructor would not run.
    std::weak_ptr<QtLocationManager> weak =
        std::static_pointer_cast<QtLocationManager>(shared_from_this());
    QObject::connect(
        source_.get(), &QGeoPositionInfoSource::positionUpdated,
        [weak](const QGeoPositionInfo& info) {
          auto self = weak.lock();
          if (self == nullptr || !info.isValid()) return;
          Location fix;
          fix.coordinate = {info.coordinate().latitude(), info.coordinate().longitude()};
          // Without this attribute the fix keeps the default accuracy of Location.
          if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
            fix.horizontalAccuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
          fix.timestamp = std::chrono::system_clock::time_point(
              std::chrono::milliseconds(info.timestamp().toMSecsSinceEpoch()));
          // The fix is captured by value because the step may run after this callback has
          // returned.
          self->post([fix](QtLocationManager& m, LocationManagerDelegate& d) {
            d.didUpdateLocations(m, {fix});
          });
        });
    QObject::connect(source_.get(), &QGeoPositionInfoSource::errorOccurred,
                     [weak](QGeoPositionInfoSource::Error error) {
                       auto self = weak.lock();
                       // NoError is not a failure and must not reach the default case below, which
                       // would report a network error.
                       if (self == nullptr || error == QGeoPositionInfoSource::NoError) return;
                       LocationError failure;
                       switch (error) {
                         case QGeoPositionInfoSource::AccessError:
                           failure = {LocationErrorCode::denied, "定位服务拒绝访问"};
                           break;
                         case QGeoPositionInfoSource::UpdateTimeoutError:
                           failure = {LocationErrorCode::locationUnknown, "暂时无法确定位置"};
                           break;
                         default:
                           failure = {LocationErrorCode::network, "定位服务不可用"};
                           break;
                       }
                       self->post([failure](QtLocationManager& m, LocationManagerDelegate& d) {
                         d.didFailWithError(m, failure);
                       });
                     });
    return true;
  }

  void applyAccuracy() {
    // 100 metres or finer permits satellite positioning; a coarser wish such as 1000 leaves it
    // out.
    source_->setPreferredPositioningMethods(
        accuracy_ <= 100 ? QGeoPositionInfoSource::AllPositioningMethods
                         : QGeoPositionInfoSource::NonSatellitePositioningMethods);
  }

  // Lets the steps above take the concrete type; the cast relies on the manager passed back being
  // the one that posted.
  template <class F>
  void post(F step) {
    postToDelegate([step](LocationManager& manager, LocationManagerDelegate& delegate) {
      step(static_cast<QtLocationManager&>(manager), delegate);
    });
  }

  std::unique_ptr<QGeoPositionInfoSource> source_;
  AuthorizationStatus status_ = AuthorizationStatus::notDetermined;
  double accuracy_ = kAccuracyHundredMeters;
};

}  // namespace

std::shared_ptr<LocationManager> MakeLocationManager() {
  // A factory in scope takes precedence, unless it holds no callable; then the Qt manager is made.
  if (LocationManagerFactory* factory = ScopedLocationManagerFactory::Current();
      factory != nullptr && *factory) {
    return (*factory)();
  }
  return std::make_shared<QtLocationManager>();
}

}  // namespace platform::location
