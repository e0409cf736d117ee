/*
 * Builds the network description for the log. GetDetailNetInfo reads the network type first,
 * fetches only the details that belong to it, formats them with the detected IP stack as the first
 * line, and then has the network configuration appended.
 */
#include "core/comm/network/detail_net_info.h"

#include <cstdarg>
#include <cstdio>

#include "core/comm/socket/net_config.h"

void AppendFormat(std::string& text, const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  const int written = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  // vsnprintf returns the length the uncut text would have had, so the terminated buffer is
  // appended rather than |written| bytes. An error or empty result leaves |text| unchanged.
  if (written > 0) text += buffer;
}

std::string NetworkLine(int net_type, const WiFiDetail& wifi, const CarrierDetail& carrier,
                        const RadioAccessDetail& radio, ELocalIPStack stack) {
  const char* stack_name = LocalIPStackName(stack);
  switch (net_type) {
    case kWifi:
      return "current network:wifi, ssid:" + wifi.ssid + ",ipstack:" + stack_name + "\n";
    case kMobile:
      return "current network:mobile, ispname:" + carrier.isp_name + ", info.isp_code" +
             carrier.isp_code + ", ran:" + radio.radio_access_network + ",ipstack:" + stack_name +
             "\n";
    default:
      return std::string("current network:no network, ipstack:") + stack_name + "\n";
  }
}

std::string GetDetailNetInfo() {
  const int net_type = getNetInfo();
  WiFiDetail wifi;
  CarrierDetail carrier;
  RadioAccessDetail radio;
  // The getters' results are not checked: a failed lookup leaves its strings empty and the line is
  // still written.
  if (net_type == kWifi) {
    getCurWifiInfo(wifi);
  } else if (net_type == kMobile) {
    getCurSIMInfo(carrier);
    getCurRadioAccessNetworkInfo(radio);
  }
  std::string text = NetworkLine(net_type, wifi, carrier, radio, local_ipstack_detect());
  AppendNetConfigDetail(ReadNetConfig(), text);
  return text;
}
