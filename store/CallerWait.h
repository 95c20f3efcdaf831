#pragma once

#include "store/CryptoReg.h"

#include <functional>

// Work that may take as long as a person needs (the desktop keyring's own prompt) runs
// on a thread of its own, while the thread that called the library waits in the way
// its program chose with cryptoSetWaiter: a window's thread keeps painting. Without a
// waiter the calling thread simply blocks.
void SetCallerWaiter(const CryptoRegWaiter* waiter);
void RunWhileCallerWaits(const std::function<void()>& work);
