#pragma once

// The exit code with which a network command says it was not allowed to do its job for
// this user (Windows' ERROR_ACCESS_DENIED), as distinct from having failed (1).
inline constexpr int kExitAccessDenied = 5;
