#pragma once
// IAppsFlyerConversionData: what the app gives the SDK to hear of the install's attribution. The
// SDK calls it on the main thread, in a frame after the call that caused it. Each callback gets
// text: the conversion or attribution data as a JSON object, or an error message.

#include <string>

namespace appsflyer {

class IAppsFlyerConversionData {
 public:
  virtual ~IAppsFlyerConversionData() = default;

  virtual void onConversionDataSuccess(const std::string& conversionData) = 0;
  virtual void onConversionDataFail(const std::string& error) = 0;
  virtual void onAppOpenAttribution(const std::string& attributionData) = 0;
  virtual void onAppOpenAttributionFailure(const std::string& error) = 0;
};

}  // namespace appsflyer
