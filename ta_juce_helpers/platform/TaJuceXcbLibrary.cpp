/*
 * Loads libxcb once per process and resolves each function it needs into the member of matching
 * signature. The constructor sets loaded only when every lookup succeeded, and get() hands out the
 * one instance, built on first call.
 */
#include "ta_juce_helpers/platform/TaJuceXcbLibrary.h"

#include <dlfcn.h>
#include <type_traits>

TaJuceXcbLibrary::TaJuceXcbLibrary()
{
    // RTLD_NOW resolves the library's symbols at load, so a broken copy fails here; RTLD_LOCAL
    // keeps them out of later global lookups. Without the library every pointer stays null and
    // loaded stays false.
    void* lib = ::dlopen ("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr)
        return;

    // Casts dlsym's result to the member's own pointer type, deduced from the reference; the &&
    // chain stops at the first missing name, leaving that pointer and all later ones null.
    auto find = [lib] (auto& fn, const char* name)
    {
        fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (::dlsym (lib, name));
        return fn != nullptr;
    };

    // The library stays loaded for the process: the functions are kept.
    loaded = find (connect, "xcb_connect") && find (hasError, "xcb_connection_has_error")
          && find (disconnect, "xcb_disconnect") && find (flush, "xcb_flush")
          && find (fileDescriptor, "xcb_get_file_descriptor") && find (pollForEvent, "xcb_poll_for_event")
          && find (getSetup, "xcb_get_setup") && find (rootsIterator, "xcb_setup_roots_iterator")
          && find (screenNext, "xcb_screen_next")
          && find (internAtom, "xcb_intern_atom") && find (internAtomReply, "xcb_intern_atom_reply")
          && find (getProperty, "xcb_get_property") && find (getPropertyReply, "xcb_get_property_reply")
          && find (propertyValue, "xcb_get_property_value")
          && find (propertyValueLength, "xcb_get_property_value_length")
          && find (changeWindowAttributes, "xcb_change_window_attributes")
          && find (queryPointer, "xcb_query_pointer") && find (queryPointerReply, "xcb_query_pointer_reply");
}

const TaJuceXcbLibrary& TaJuceXcbLibrary::get()
{
    // A function-local static, so construction runs once even when threads race to the first call.
    static const TaJuceXcbLibrary library;
    return library;
}
