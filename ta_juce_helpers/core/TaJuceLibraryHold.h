#pragma once

/** Keeps the library (shared object) this code is in loaded while a thread of ours runs in it,
    so that a host may unload the plug-in while such a thread still works: the library goes once
    the thread has left its code.

    take() adds a reference to the library (dlopen of the file this code was loaded from), on
    a thread that knows the library is loaded (one in a host's call, before it starts the
    thread). The thread hands it to handOver() first thing: the reference is then given up by
    the C library as the thread ends, after its start function has returned and its
    thread_local objects are gone (the dynamic loader's dlclose as a thread-specific value's
    destructor), so that the library's unload, which may run then on that thread, never returns
    into its code. A reference that no thread took is given back with giveBack().

    Where the C library keeps no further thread-specific value (a process at its limit), the
    library is kept loaded for the rest of the process instead (logged: a plug-in file that
    stays loaded is safe). In a program (the code not in a library loaded at run time) nothing
    is held.

    Threads: any. Nothing here is ever destroyed but the thread-specific key, at the library's
    unload (a thread still running then holds the library, so none is).
*/
class TaJuceLibraryHold
{
public:
    /** A reference to the library of this code (null: none is needed or none could be had). */
    static void* take();

    /** On the thread that is to hold it, first thing: `reference` goes as the thread ends. */
    static void handOver (void* reference);

    /** A reference that no thread took (its thread could not be started). */
    static void giveBack (void* reference);

    /** The file of the library this code was loaded from ("" in a program). */
    static const char* getLibraryFile();
};
