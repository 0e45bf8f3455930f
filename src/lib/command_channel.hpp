#pragma once

// The host's side of the command channel: every request is checked against
// the permission table first; of the admitted commands the host answers the
// application's name and version and the calling window's inner size, and
// refuses the rest with a message saying so.

#include "core/app_context.hpp"
#include "platform/platform.hpp"

namespace pemtrix {

platform::CommandReply answer_command(const AppContext& context, const platform::CommandCall& call);

}  // namespace pemtrix
