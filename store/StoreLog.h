#pragma once

#include "store/CryptoReg.h"

#include <string>

// The library's entries for the program's log, handed to the sink the program set
// with cryptoSetLogSink; without a sink they go nowhere. No value and no key ever
// reaches these texts.
void SetStoreLogSink(CryptoRegLogSink sink);
void ReportStoreError(int errorCode, const std::string& text);
void ReportStoreInfo(const std::string& text);
