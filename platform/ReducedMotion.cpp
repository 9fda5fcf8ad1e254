// GLib first: its headers use names that Qt defines as macros.
#include <gio/gio.h>

#include "platform/ReducedMotion.h"

namespace snoozle::platform {

// Kept on the heap so that the address handed to the signal handler stays valid. settings stays
// null when the schema or key is unusable, and reduced() then answers false.
struct ReducedMotion::State {
    GSettings* settings = nullptr;
    gulong handler = 0;
    std::function<void(bool)> changed;

    bool reduced() const { return settings && !g_settings_get_boolean(settings, key); }

    static void onChanged(GSettings*, gchar*, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (state->changed) state->changed(state->reduced());
    }
};

ReducedMotion::ReducedMotion(const std::string& schema) : state_(std::make_unique<State>()) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return;
    // Creating settings for a schema that is not installed aborts the program, so it is looked up
    // first.
    GSettingsSchema* found = g_settings_schema_source_lookup(source, schema.c_str(), TRUE);
    if (!found) return;
    if (g_settings_schema_has_key(found, key)) {
        GSettingsSchemaKey* entry = g_settings_schema_get_key(found, key);
        // g_settings_get_boolean() needs a Boolean key; a key of another type counts as no
        // setting.
        const bool boolean = g_variant_type_equal(g_settings_schema_key_get_value_type(entry), G_VARIANT_TYPE_BOOLEAN);
        g_settings_schema_key_unref(entry);
        if (boolean) state_->settings = g_settings_new_full(found, nullptr, nullptr);
    }
    g_settings_schema_unref(found);
    if (state_->settings) {
        const std::string signal = std::string("changed::") + key;
        state_->handler =
            g_signal_connect(state_->settings, signal.c_str(), G_CALLBACK(&State::onChanged), state_.get());
    }
}

ReducedMotion::~ReducedMotion() {
    if (!state_->settings) return;
    // Disconnected before the unref, because the handler holds a raw pointer to State and the
    // settings object lives on if something else references it.
    g_signal_handler_disconnect(state_->settings, state_->handler);
    g_object_unref(state_->settings);
}

bool ReducedMotion::hasSetting() const { return state_->settings != nullptr; }

bool ReducedMotion::isOn() const { return state_->reduced(); }

// Holds one observer: a new one replaces the last, and the present value is not reported.
void ReducedMotion::observe(std::function<void(bool)> changed) { state_->changed = std::move(changed); }

}  // namespace snoozle::platform
