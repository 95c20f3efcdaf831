#pragma once

#include "nm/NmPermissions.h"

#include <optional>

// What the restart may do for this user, asked when the restart button is pressed,
// before anything is confirmed, saved or run.
class IRestartPermissions {
public:
    virtual ~IRestartPermissions() = default;
    // NetworkManager's answers for the restart's actions; none when they could not be
    // read, and then NetworkManager's own checks decide at each step, as they always do.
    virtual std::optional<NmRestartPermissions> Ask() = 0;
};

// The production answer: NetworkManager's GetPermissions on the system bus.
class CNmRestartPermissions : public IRestartPermissions {
public:
    std::optional<NmRestartPermissions> Ask() override;
};
