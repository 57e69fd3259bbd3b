/*
 * Finds the services by a dynamic_cast, so another kind of application, or none running, yields
 * null.
 */
#include "game/controls/AppServices.h"

#include "velk/app/VelkAppBase.h"
#include "wendle/App.h"

namespace tavik::quorvanel {

AppServices* app_services(wendle::App& app) {
    return dynamic_cast<AppServices*>(&app);
}

AppServices* app_services() {
    return dynamic_cast<AppServices*>(Velk::gVelkApp);
}

} // namespace tavik::quorvanel
