// A Secret Service whose keyring is locked and whose password prompt nobody
// ever answers, on the session bus of DBUS_SESSION_BUS_ADDRESS: every item is
// locked, unlocking or storing hands out a prompt, the prompt is shown and
// then neither completes nor answers its dismissal. For the tests of a client
// that must not hang on it. Prints "ready" once it owns the name, then the
// name of every method called, one a line.
//   brevanto-secret-standin [--nothing-stored]
//     --nothing-stored  searches find no item (a read answers at once), so
//                       only a write meets the prompt
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The constants do double duty: main registers an object at each path, and the replies below hand
// the same paths out, so a client that follows a returned path reaches an object that answers. A
// path changed in one place only would break that.
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kCollectionPath = "/org/freedesktop/secrets/collection/login";
constexpr const char* kItemPath = "/org/freedesktop/secrets/collection/login/1";
constexpr const char* kPromptPath = "/org/freedesktop/secrets/prompt/p1";

// GDBus holds incoming calls against this description: a method it doesn't declare, or arguments
// of another signature, are refused before onMethod runs. A new method therefore needs an entry
// here as well as a branch there, and the reply's types must match its "out" arguments.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg direction="in" type="s"/><arg direction="in" type="v"/>
      <arg direction="out" type="v"/><arg direction="out" type="o"/>
    </method>
    <method name="CreateCollection">
      <arg direction="in" type="a{sv}"/><arg direction="in" type="s"/>
      <arg direction="out" type="o"/><arg direction="out" type="o"/>
    </method>
    <method name="SearchItems">
      <arg direction="in" type="a{ss}"/>
      <arg direction="out" type="ao"/><arg direction="out" type="ao"/>
    </method>
    <method name="Unlock">
      <arg direction="in" type="ao"/>
      <arg direction="out" type="ao"/><arg direction="out" type="o"/>
    </method>
    <method name="Lock">
      <arg direction="in" type="ao"/>
      <arg direction="out" type="ao"/><arg direction="out" type="o"/>
    </method>
    <method name="GetSecrets">
      <arg direction="in" type="ao"/><arg direction="in" type="o"/>
      <arg direction="out" type="a{o(oayays)}"/>
    </method>
    <method name="ReadAlias">
      <arg direction="in" type="s"/><arg direction="out" type="o"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="Delete"><arg direction="out" type="o"/></method>
    <method name="SearchItems">
      <arg direction="in" type="a{ss}"/><arg direction="out" type="ao"/>
    </method>
    <method name="CreateItem">
      <arg direction="in" type="a{sv}"/><arg direction="in" type="(oayays)"/><arg direction="in" type="b"/>
      <arg direction="out" type="o"/><arg direction="out" type="o"/>
    </method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete"><arg direction="out" type="o"/></method>
    <method name="GetSecret">
      <arg direction="in" type="o"/><arg direction="out" type="(oayays)"/>
    </method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg direction="in" type="s"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
  </interface>
</node>)xml";

// Dismissals are never answered: kept here so that they stay open.
std::vector<GDBusMethodInvocation*> unanswered;
// Set once in main before any object is registered; only the two SearchItems replies read it.
bool nothingStored = false;

// Builds an "ao" value. The type is given up front, so an empty list still yields a valid empty
// array. The result is a floating reference, which the tuple or the property reply that receives
// it takes over, so callers don't unref it.
GVariant* paths(std::initializer_list<const char*> list) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
    for (const char* path : list) g_variant_builder_add(&builder, "o", path);
    return g_variant_builder_end(&builder);
}

// Serves every registered object; the object path is ignored, so only interface and method name
// choose the reply. It runs from the main loop on main's thread, so the globals need no lock. Each
// path must answer the invocation exactly once, which also gives up ownership of it, or keep it as
// Dismiss does.
void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    // Printed before any reply, so a call that is left hanging shows up too. Without the flush a
    // reader on a pipe would wait for the buffer to fill. Property reads go to onProperty and
    // print nothing.
    std::printf("%s\n", method);
    std::fflush(stdout);
    const std::string name = method;
    const bool prompt = std::strcmp(interface, "org.freedesktop.Secret.Prompt") == 0;
    // The call itself succeeds at once with an empty reply; what never follows is the Completed
    // signal, which is what a client waits for.
    if (prompt && name == "Prompt") return g_dbus_method_invocation_return_value(invocation, nullptr);
    if (prompt && name == "Dismiss") {
        unanswered.push_back(invocation);
        return;
    }
    if (name == "OpenSession") {
        const gchar* algorithm = nullptr;
        GVariant* input = nullptr;
        // "&s" borrows the string from the parameters, so it isn't freed, while "v" hands over a
        // reference that must be dropped.
        g_variant_get(parameters, "(&sv)", &algorithm, &input);
        g_variant_unref(input);
        // A client such as libsecret asks for an encrypted session first and takes NotSupported as
        // the cue to try again with "plain"; another error would end its attempt here.
        if (std::strcmp(algorithm, "plain") != 0) {
            return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                              "only plain");
        }
        return g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/s1"));
    }
    if (name == "SearchItems" && std::strcmp(interface, "org.freedesktop.Secret.Service") == 0) {
        // The first list holds unlocked items, the second locked ones. Putting the item in the
        // second sends the client on to Unlock, and so to the prompt.
        GVariant* out[] = {paths({}), nothingStored ? paths({}) : paths({kItemPath})};
        return g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(out, 2));
    }
    // The collection's method of the same name returns a single list, hence the interface check
    // above.
    if (name == "SearchItems") {
        GVariant* out[] = {nothingStored ? paths({}) : paths({kItemPath})};
        return g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(out, 1));
    }
    if (name == "Unlock" || name == "Lock") {
        // Nothing is reported as done yet, and the prompt path says that the user must act first;
        // "/" there would mean that no prompt is needed.
        GVariant* out[] = {paths({}), g_variant_new_object_path(kPromptPath)};
        return g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(out, 2));
    }
    if (name == "CreateItem" || name == "CreateCollection") {
        // "/" stands for "not created yet": the real path would come with the prompt's completion.
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", "/", kPromptPath));
    }
    if (name == "ReadAlias") return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kCollectionPath));
    if (name == "Delete") return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kPromptPath));
    // Of the declared methods only GetSecrets and GetSecret get this far, so reading a locked
    // secret fails at once instead of hanging.
    return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.IsLocked",
                                                      "the keyring is locked");
}

// One handler for the service, collection and item, which works because properties that share a
// name share a type. The last line serves Created and Modified, both "t"; a property of another
// type needs its own branch.
GVariant* onProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                     gpointer) {
    const std::string name = property;
    if (name == "Collections") return paths({kCollectionPath});
    if (name == "Items") return paths({kItemPath});
    if (name == "Label") return g_variant_new_string("Login");
    if (name == "Locked") return g_variant_new_boolean(TRUE);
    // With no children to infer from, the entry type must be given to get an empty "a{ss}".
    if (name == "Attributes") return g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0);
    return g_variant_new_uint64(0);
}

}  // namespace

int main(int argc, char** argv) {
    nothingStored = argc > 1 && std::strcmp(argv[1], "--nothing-stored") == 0;
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    // The bus is tried only if the XML parsed, so one check covers both failures and error holds
    // the first one.
    GDBusConnection* bus = node != nullptr ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error) : nullptr;
    if (bus == nullptr) {
        std::fprintf(stderr, "brevanto-secret-standin: %s\n", error != nullptr ? error->message : "no bus");
        return 1;
    }
    // No setter is needed, as every declared property is read-only.
    static const GDBusInterfaceVTable vtable = {onMethod, onProperty, nullptr, {}};
    const struct {
        const char* path;
        const char* interface;
    } objects[] = {{kServicePath, "org.freedesktop.Secret.Service"},
                   {kCollectionPath, "org.freedesktop.Secret.Collection"},
                   {"/org/freedesktop/secrets/aliases/default", "org.freedesktop.Secret.Collection"},
                   {kItemPath, "org.freedesktop.Secret.Item"},
                   {kPromptPath, "org.freedesktop.Secret.Prompt"}};
    for (const auto& object : objects) {
        // The info is borrowed from node, which is therefore kept for the life of the process. The
        // lookup goes by name, so the names in the table must match those in the XML.
        GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node, object.interface);
        if (g_dbus_connection_register_object(bus, object.path, info, &vtable, nullptr, nullptr, &error) == 0) {
            std::fprintf(stderr, "brevanto-secret-standin: %s\n", error->message);
            return 1;
        }
    }
    // The name is requested after the objects are registered, so a client that sees the name owned
    // finds them all in place.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 result = 0;
    if (reply != nullptr) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    // 1 means that this process became the owner. If another holds the name the bus answers 3, and
    // after a failed call result is still 0; both end here.
    if (result != 1) {
        std::fprintf(stderr, "brevanto-secret-standin: the name org.freedesktop.secrets is taken\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Calls are dispatched only from here on, so "ready" precedes every method name. Nothing quits
    // the loop; GLib ends the process when the shared bus connection closes.
    g_main_loop_run(loop);
    return 0;
}
