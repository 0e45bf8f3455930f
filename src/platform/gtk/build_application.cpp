/*
 * Hands the platform-neutral build request straight to the GTK and WebKitGTK application builder.
 */
#include "platform/build_application.hpp"

#include "platform/gtk/gtk_application.hpp"

namespace pemtrix::platform {

std::unique_ptr<Application> build_application(const AppContext& context,
                                               const std::vector<TrustedCertificate>& trusted) {
  return gtk::build_application(context, trusted);
}

}  // namespace pemtrix::platform
