#pragma once

#include "store/CryptoReg.h"

#include <string>

// The library's entries for the program's log, handed to the sink the program set
// with cryptoSetLogSink; without a sink they go nowhere. No value and no key ever
// reaches these texts.
void SetStoreLogSink(CryptoRegLogSink sink);
void ReportStoreError(int errorCode, const std::string& text);
void ReportStoreInfo(const std::string& text);
// An error only once per process for one subject (a kind of fault and the file or
// folder it concerns): a recall runs on every keystroke, and the log must not repeat
// itself with each.
void ReportStoreErrorOnce(const std::string& subject, int errorCode, const std::string& text);
// Whether that error has been reported, so a caller can spare the work of composing it.
bool StoreErrorReported(const std::string& subject);
