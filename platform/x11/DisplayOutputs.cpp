/*
 * Lists the monitors RandR is currently driving and picks or finds one among them. litOutputs()
 * does the querying, and displays(), builtInDisplay() and findDisplay() build on its result,
 * adding the whole screen as the fallback or last entry. Nothing is cached, so each call reflects
 * the server's state at that moment.
 */
#include "platform/x11/DisplayOutputs.h"

#include <xcb/randr.h>

#include <algorithm>
#include <array>

namespace snoozle::platform {

bool isBuiltInPanelName(std::string_view name) {
    constexpr std::array<std::string_view, 3> prefixes{"eDP", "LVDS", "DSI"};
    // The match is case-sensitive and on the start of the name: "eDP-1" matches, "HDMI-1" does
    // not. substr() clamps its length, so names shorter than a prefix are fine.
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; });
}

DisplayOutput chooseBuiltInDisplay(const std::vector<DisplayOutput>& outputs, const DisplayOutput& wholeScreen) {
    // Two separate passes let a panel win over the primary output wherever it stands in the list:
    // with a primary "HDMI-1" first and "eDP-1" second, "eDP-1" is returned.
    for (const auto& output : outputs)
        if (isBuiltInPanelName(output.name) && !output.rect.empty()) return output;
    for (const auto& output : outputs)
        if (output.primary && !output.rect.empty()) return output;
    return wholeScreen;
}

DisplayOutput wholeScreen(XConnection& connection) {
    return {connection.root(), {}, connection.screenRect(), false};
}

std::vector<DisplayOutput> litOutputs(XConnection& connection) {
    xcb_connection_t* c = connection.get();
    if (!connection.hasExtension(&xcb_randr_id)) return {};
    XReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
    // RandR 1.3 introduced the current-resources and primary-output requests used below. Version
    // 1.2 gives an empty list, 1.3 and 2.0 pass.
    if (!version || (version->major_version == 1 && version->minor_version < 3)) return {};

    XReply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, connection.root()), nullptr));
    if (!resources) return {};
    XReply<xcb_randr_get_output_primary_reply_t> primary(
        xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, connection.root()), nullptr));
    const xcb_randr_output_t primaryOutput = primary ? primary->output : XCB_NONE;

    const xcb_randr_output_t* ids = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    std::vector<xcb_randr_get_output_info_cookie_t> cookies;
    // All the requests go out before the first reply is read, so the outputs share about one round
    // trip instead of waiting for one each.
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_randr_get_output_info(c, ids[i], resources->config_timestamp));

    std::vector<DisplayOutput> outputs;
    for (int i = 0; i < count; ++i) {
        XReply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(c, cookies[i], nullptr));
        // A connected output without a CRTC is switched off and shows nothing, so it is left out.
        if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED || info->crtc == XCB_NONE) continue;
        XReply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, info->crtc, resources->config_timestamp), nullptr));
        if (!crtc || crtc->mode == XCB_NONE || crtc->width == 0 || crtc->height == 0) continue;
        const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
        outputs.push_back(
            {ids[i],
             std::string(name, static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get()))),
             {crtc->x, crtc->y, crtc->width, crtc->height},
             ids[i] == primaryOutput});
    }
    return outputs;
}

std::vector<DisplayOutput> displays(XConnection& connection) {
    auto all = litOutputs(connection);
    all.push_back(wholeScreen(connection));
    return all;
}

DisplayOutput builtInDisplay(XConnection& connection) {
    return chooseBuiltInDisplay(litOutputs(connection), wholeScreen(connection));
}

std::optional<DisplayOutput> findDisplay(XConnection& connection, std::uint32_t id) {
    // The list is read anew, so the id of an output that has since been switched off gives
    // nullopt.
    for (auto& display : displays(connection))
        if (display.id == id) return display;
    return std::nullopt;
}

}  // namespace snoozle::platform
