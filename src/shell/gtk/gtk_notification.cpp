// The page's desktop notifications, through GApplication: GIO hands them to the desktop's service (the
// portal inside a sandbox, else org.freedesktop.Notifications or GNOME's own), which names and shows
// them by the application id, the desktop entry's name. A click on one activates the application, which
// brings the window to the front.

#include "gtk_backend.hpp"

namespace veltrana::shell::detail {

namespace {

// One id for every notification of the window, so that a newer one takes the place of one still shown
// rather than stacking up beside it.
constexpr const char* notification_id = "operation-ended";

}  // namespace

void send_notification(GApplication* application, const Notification& notification) {
  // An application that registered without an id found no session bus, so there is no service to ask.
  if (application == nullptr || g_application_get_application_id(application) == nullptr ||
      !g_application_get_is_registered(application) || g_application_get_is_remote(application)) {
    return;
  }
  const GRef<GNotification> sent(g_notification_new(notification.title.c_str()));
  if (!notification.body.empty()) g_notification_set_body(sent.get(), notification.body.c_str());
  g_application_send_notification(application, notification_id, sent.get());
}

}  // namespace veltrana::shell::detail
