/*
 * Answers a command call. The call is first checked against the permission table; after that, a
 * few keys are matched by exact text. Every reply carries a status, the JSON media type and a JSON
 * body.
 */
#include "lib/command_channel.hpp"

#include <cmath>
#include <string>

#include "core/command_admission.hpp"
#include "core/json_text.hpp"

namespace pemtrix {

namespace {

// llround rounds halves away from zero, so 799.5 gives "800" and -0.5 gives "-1".
std::string json_number(double value) { return std::to_string(std::llround(value)); }

platform::CommandReply answered(std::string json) { return {200, "application/json", std::move(json)}; }

platform::CommandReply refused(int status, const std::string& message) {
  return {status, "application/json", "{\"error\":" + json_string(message) + "}"};
}

}  // namespace

platform::CommandReply answer_command(const AppContext& context, const platform::CommandCall& call) {
  const Admission admission =
      admit(context.permissions, CommandRequest{call.key, call.window_label, call.origin});
  // Denial by the table is 403 with the admission reason. An admitted key the host lacks gets 404
  // below, so the two cases stay apart.
  if (!admission.allowed) return refused(403, admission.reason);

  // Keys are compared as whole text in the form command_key builds, for example "plugin:app|name".
  if (call.key == "plugin:app|name") return answered(json_string(context.package.name));
  if (call.key == "plugin:app|version") {
    return answered(json_string(context.package.version.to_string()));
  }
  // Uses the sizes carried by the call itself, for example {"width":1200,"height":800}.
  if (call.key == "plugin:window|inner_size") {
    return answered("{\"width\":" + json_number(call.inner_width) +
                    ",\"height\":" + json_number(call.inner_height) + "}");
  }
  return refused(404, "command '" + call.key +
                          "' is allowed by the permission table, but this host does not provide it");
}

}  // namespace pemtrix
