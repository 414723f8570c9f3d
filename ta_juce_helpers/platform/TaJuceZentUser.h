#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/platform/TaJuceDynamicLibrary.h"
#include "ta_juce_helpers/platform/TaJuceZentInterface.h"
#include "ta_juce_helpers/platform/TaJuceZentSender.h"

/** The client of the inter-instance library (the zent manager): loads the library, connects
    with a number of channels and lists the connected peers of a type, for a selector whose
    first entry is "Not Connected" (id -1).

    The library is found at getZentLibraryPath(). Loading and connecting are done once, from the
    thread that sets the client up; the peer list is refilled and read under the client's lock.
    A product derives from it and implements reservedOperation7.
*/
class TaJuceZentUser : public TaJuceZentSender,
                       public zentcom::IZent
{
public:
    TaJuceZentUser() = default;

    /** The library stays loaded: it may still hold this client's address or run code. */
    ~TaJuceZentUser() override;

    int reservedQuery2() override           { return 0; }

    /** Loads the library when needed and connects with the channels (0..10); a library without
        the version export gets 8 channels. Nothing when already connected. */
    void connect (int channels) override;

    const char* getTypeName() override      { return "Zent"; }
    int reservedQuery5() override           { return 0; }
    int reservedQuery6() override           { return 0; }
    int getInterfaceVersion() override      { return 2; }
    bool reservedFlag9() override           { return false; }
    int reservedQuery10() override          { return 0; }

    /** Refills the peer list with "Not Connected" and the connected peers of the type; nothing
        while the library has not given its manager. */
    virtual void refreshZentList (int type);

    juce::StringArray getPeerNames() const;
    juce::Array<int> getPeerIds() const;

    bool isLibraryLoaded() const noexcept   { return m_library.isOpen(); }

    /** The peer's name: the bytes of the record's field up to the first NUL, at most the whole
        field; UTF-8 when they are valid UTF-8, else Latin-1. */
    static juce::String readPeerName (const zentcom::PeerRecord& record);

private:
    friend bool loadZentLibrary (TaJuceZentUser*);
    friend bool callZentComManagerVersion (TaJuceZentUser*, int*, int*);
    friend bool callZentComManagerConnect2 (TaJuceZentUser*, int);

    bool fillZentList (int type);

    juce::CriticalSection m_lock;
    juce::StringArray m_peerNames;          // index for index with m_peerIds
    juce::Array<int> m_peerIds;
    TaJuceDynamicLibrary m_library;

    JUCE_DECLARE_NON_COPYABLE (TaJuceZentUser)
};

//==============================================================================
/** Where the library is: the maker setting "ZentComLibPath" when it holds an absolute path to
    a regular file; otherwise "/usr/local/lib/TARVO Audio/TARVO ZentComLib 64bit.so" (see
    docs/links.md). A setting that is not such a path is reported as a WARNING and gives an
    empty path (nothing is loaded). */
juce::String getZentLibraryPath();

/** Loads the library into the client; true when it is (or already was) loaded. */
bool loadZentLibrary (TaJuceZentUser* client);

/** Calls the library's version export; false when it lacks one. */
bool callZentComManagerVersion (TaJuceZentUser* client, int* version1, int* version2);

/** Calls the library's connect export with 0..10 channels; true when called or already
    connected. */
bool callZentComManagerConnect2 (TaJuceZentUser* client, int channels);
