#pragma once

#include <xcb/xcb.h>

/** The libxcb functions the framework calls, loaded at run time (dlopen of libxcb.so.1) once
    per process, so that no part of the plug-in links the X libraries and a machine without
    them still loads it. Each caller talks to the X server on a connection of its own: errors
    come back as replies or events on it, and JUCE's connection and error handler are never
    touched.

    get() is safe on any thread; the library stays loaded for the process.
*/
struct TaJuceXcbLibrary
{
    decltype (&::xcb_connect) connect = nullptr;
    decltype (&::xcb_connection_has_error) hasError = nullptr;
    decltype (&::xcb_disconnect) disconnect = nullptr;
    decltype (&::xcb_flush) flush = nullptr;
    decltype (&::xcb_get_file_descriptor) fileDescriptor = nullptr;
    decltype (&::xcb_poll_for_event) pollForEvent = nullptr;
    decltype (&::xcb_get_setup) getSetup = nullptr;
    decltype (&::xcb_setup_roots_iterator) rootsIterator = nullptr;
    decltype (&::xcb_screen_next) screenNext = nullptr;
    decltype (&::xcb_intern_atom) internAtom = nullptr;
    decltype (&::xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype (&::xcb_get_property) getProperty = nullptr;
    decltype (&::xcb_get_property_reply) getPropertyReply = nullptr;
    decltype (&::xcb_get_property_value) propertyValue = nullptr;
    decltype (&::xcb_get_property_value_length) propertyValueLength = nullptr;
    decltype (&::xcb_change_window_attributes) changeWindowAttributes = nullptr;
    decltype (&::xcb_query_pointer) queryPointer = nullptr;
    decltype (&::xcb_query_pointer_reply) queryPointerReply = nullptr;

    /** Every function above was found. */
    bool loaded = false;

    /** The process's copy (loaded on first use). */
    static const TaJuceXcbLibrary& get();

private:
    TaJuceXcbLibrary();
};
