// The multi-line description of the current network for the log.
#ifndef CORE_COMM_NETWORK_DETAIL_NET_INFO_H_
#define CORE_COMM_NETWORK_DETAIL_NET_INFO_H_

#include <string>

#include "core/comm/network/netinfo_util.h"
#include "core/comm/socket/local_ipstack.h"

// Appends printf-formatted text, at most 4095 characters of it.
void AppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

std::string GetDetailNetInfo();

// The first line of the description for a network type of getNetInfo.
std::string NetworkLine(int net_type, const WiFiDetail& wifi, const CarrierDetail& carrier,
                        const RadioAccessDetail& radio, ELocalIPStack stack);

#endif  // CORE_COMM_NETWORK_DETAIL_NET_INFO_H_
