// The surface, its child tree, textures and frame buffers as GL call streams (no context: the
// recorder answers the context test).
#include "OglTestSupport.h"

#include "ta_juce_helpers/opengl/fonts/TaJuceOglFont.h"
#include "ta_juce_helpers/opengl/textures/TaJuceFrameBuffer.h"
#include "ta_juce_helpers/opengl/textures/TaOglComponentTexture.h"

#include <algorithm>
#include <future>
#include <thread>

using namespace juce::gl;
using Calls = std::vector<juce::String>;

namespace
{
// Routes every GL call to a recorder for the whole test, so each test reads the calls back as text
// lines and no real context is needed.
struct SurfaceStreams : public ::testing::Test
{
    // Clears the stream once the editor has been built, so each test starts with only its own
    // calls recorded.
    SurfaceStreams() : route (recorder) { recorder.clear(); }

    // Returns the recorded lines of just the named calls, in the order they were issued.
    Calls calls (const juce::StringArray& names) const { return recorder.getCalls (names); }

    TaOglGLRecorder recorder;
    // Declared after the recorder and before the editor. The recorder therefore exists when
    // routing starts, and routing is still active while the editor is destroyed.
    TaOglGL::ScopedDispatch route;
    TestOglEditor editor { 100, 80 };
};

// A software-backed image of the given format, filled so that every pixel holds data to upload.
juce::Image filledImage (juce::Image::PixelFormat format, int w, int h)
{
    juce::Image image (format, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colours::red);
    return image;
}

/** A drawn component that records its own marker rectangle. */
struct Marked : public LambdaChild
{
    // Each instance draws a 1 x 1 rectangle at (id, id). A recorded "glRecti 3 3 4 4" therefore
    // shows which component drew and under which translation.
    explicit Marked (int id) : LambdaChild ([id] (LambdaChild& c) { c.fillRect ({ id, id, 1, 1 }); }) {}
};
}

//==============================================================================
TEST_F (SurfaceStreams, TexturesUploadByImageFormat)
{
    // Each case gives a pixel format and the upload lines expected between the bind and the
    // parameter calls. Only the alpha-dropping path sets an unpack alignment of 1 first.
    struct Case { const char* what; juce::Image::PixelFormat format; bool dropAlpha; Calls upload; };
    const Case cases[] = {
        { "RGB", juce::Image::RGB, false, { "glTexImage2D GL_TEXTURE_2D 0 4 3 2 0 GL_BGR_EXT GL_UNSIGNED_BYTE" } },
        { "ARGB", juce::Image::ARGB, false, { "glTexImage2D GL_TEXTURE_2D 0 4 3 2 0 GL_BGRA_EXT GL_UNSIGNED_BYTE" } },
        { "ARGB without alpha", juce::Image::ARGB, true,
          { "glPixelStorei GL_UNPACK_ALIGNMENT 1", "glTexImage2D GL_TEXTURE_2D 0 4 3 2 0 GL_BGR_EXT GL_UNSIGNED_BYTE" } },
        { "single channel", juce::Image::SingleChannel, false, { "glTexImage2D GL_TEXTURE_2D 0 4 3 2 0 GL_ALPHA GL_UNSIGNED_BYTE" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TaOglComponentTexture texture;
        texture.m_dropAlpha = c.dropAlpha;
        // Turning linear filtering off is what makes both filter parameters GL_NEAREST in the
        // expected stream.
        texture.linearFiltering = false;
        texture.setImage (filledImage (c.format, 3, 2));
        recorder.clear();
        texture.bind (&editor.m_surface);

        // The texture's name is read after bind because bind obtains it through glGenTextures. The
        // stream then runs: generate, bind, upload, clamp both wraps, nearest filters, alignment
        // back to 4, bind again.
        Calls expected { "glGenTextures 1", "glBindTexture GL_TEXTURE_2D " + juce::String ((int) texture.textureId) };
        expected.insert (expected.end(), c.upload.begin(), c.upload.end());
        expected.insert (expected.end(), { "glTexParameteri GL_TEXTURE_2D GL_TEXTURE_WRAP_S GL_CLAMP",
                                           "glTexParameteri GL_TEXTURE_2D GL_TEXTURE_WRAP_T GL_CLAMP",
                                           "glTexParameteri GL_TEXTURE_2D GL_TEXTURE_MIN_FILTER GL_NEAREST",
                                           "glTexParameteri GL_TEXTURE_2D GL_TEXTURE_MAG_FILTER GL_NEAREST",
                                           "glPixelStorei GL_UNPACK_ALIGNMENT 4",
                                           "glBindTexture GL_TEXTURE_2D " + juce::String ((int) texture.textureId) });
        EXPECT_EQ (recorder.getCalls(), expected);
        // One pixel's share of the texture: 1 / 3 for a width of 3 and 1 / 2 for a height of 2.
        EXPECT_FLOAT_EQ (texture.pixelU, 1.0f / 3.0f);
        EXPECT_FLOAT_EQ (texture.pixelV, 0.5f);
        // Binding also records, in the surface's wanted state, that 2D texturing is on.
        EXPECT_EQ (editor.m_surface.m_glState.wanted.texture2D, 1);
        // Takes the texture out of the surface's registry before it is destroyed at the end of the
        // iteration.
        texture.unregisterFromComponent();
    }
}

TEST_F (SurfaceStreams, TexturesUploadOncePerImageAndContext)
{
    TaOglComponentTexture texture;
    const auto image = filledImage (juce::Image::ARGB, 4, 4);
    texture.setImage (image);
    texture.bind (&editor.m_surface);
    // The first bind registers the texture with the surface.
    EXPECT_EQ (editor.m_surface.getNumTextureUsers(), 1);

    const auto uploads = [&] { return calls ({ "glTexImage2D" }).size(); };
    recorder.clear();
    texture.bind (&editor.m_surface);
    texture.setImage (image);               // the same pixels: no new upload
    texture.bind (&editor.m_surface);
    EXPECT_EQ (uploads(), 0u);

    // A new image, even of the same size and colour, is uploaded again, and its texture's old name
    // is deleted.
    texture.setImage (filledImage (juce::Image::ARGB, 4, 4));
    texture.bind (&editor.m_surface);
    EXPECT_EQ (uploads(), 1u);
    EXPECT_EQ (calls ({ "glDeleteTextures" }).size(), 1u);

    // A new context marks every registered texture for another upload.
    recorder.clear();
    editor.m_surface.newOpenGLContextCreated();
    texture.bind (&editor.m_surface);
    EXPECT_EQ (uploads(), 1u);

    // Closing deletes every registered texture and empties the registry; a later bind
    // registers again.
    recorder.clear();
    editor.m_surface.openGLContextClosing();
    EXPECT_EQ (calls ({ "glDeleteTextures" }).size(), 1u);
    EXPECT_EQ (editor.m_surface.getNumTextureUsers(), 0);
    // The texture's name is reset to zero, which is what lets the later bind generate and register
    // again.
    EXPECT_EQ (texture.textureId, 0u);
    texture.bind (&editor.m_surface);
    EXPECT_EQ (editor.m_surface.getNumTextureUsers(), 1);
}

TEST_F (SurfaceStreams, TexturesDoNothingOutsideTheirContext)
{
    TaOglComponentTexture texture;
    texture.setImage (filledImage (juce::Image::ARGB, 4, 4));
    // With no current context, bind records nothing at all.
    recorder.setContextCurrent (false);
    texture.bind (&editor.m_surface);
    EXPECT_TRUE (recorder.getCalls().empty());
    EXPECT_EQ (texture.m_editor.get(), &editor);     // the owner is taken all the same
    // Neither creating nor deleting a GL name works without a current context; both report
    // failure.
    EXPECT_FALSE (texture.generateTexture());
    EXPECT_FALSE (texture.deleteTexture());

    recorder.setContextCurrent (true);
    EXPECT_FALSE (texture.deleteTexture());           // no GL name: "ERROR: deleteTexture failed"
}

// The texture and the frame buffer are declared outside the editor's scope, so they outlive it.
// The recorder and the routing are declared first, so they are still active when those two are
// destroyed.
TEST (OglTextures, TexturesAndFrameBuffersMayOutliveTheirSurface)
{
    TaOglGLRecorder recorder;
    const TaOglGL::ScopedDispatch route (recorder);
    TaOglComponentTexture texture;
    TaJuceFrameBuffer buffer;
    {
        TestOglEditor editor;
        texture.setImage (juce::Image (juce::Image::ARGB, 2, 2, true));
        texture.bind (&editor.m_surface);
        buffer.setOwner (&editor);
        buffer.beginRendering (4, 4);
        buffer.endRendering();
        ASSERT_EQ (editor.m_surface.getNumTextureUsers(), 1);
    }
    // Clears the stream before the destructors run at the end of the test.
    recorder.clear();
    // Their destructors find the surface gone and leave its registry and context alone.
}

// On a 32 x 8 image, source x 8 to 16 gives u from 8 / 32 = 0.25 to 16 / 32 = 0.5. The full height
// gives v 1 and 0.
TEST_F (SurfaceStreams, PixelSectionsUseImageFractions)
{
    TaOglComponentTexture texture;
    texture.setImage (filledImage (juce::Image::ARGB, 32, 8));
    texture.bind (&editor.m_surface);
    recorder.clear();
    texture.drawPixelSection ({ 0, 0, 8, 8 }, { 8, 0, 8, 8 });
    EXPECT_EQ (calls ({ "glTexCoord2f" }), (Calls { "glTexCoord2f 0.25 1", "glTexCoord2f 0.25 0",
                                                    "glTexCoord2f 0.5 0", "glTexCoord2f 0.5 1" }));

    // A texture without an image draws nothing.
    TaOglComponentTexture empty;
    recorder.clear();
    empty.drawPixelSection ({ 0, 0, 8, 8 }, { 8, 0, 8, 8 });
    EXPECT_TRUE (recorder.getCalls().empty());
}

// Corners of 2 x 3 on a 40 x 30 target: 9 quads of 4 vertices make 36. The first quad is the
// top-left corner (0..2, 0..3) and the last is the bottom-right one (38..40, 27..30).
TEST_F (SurfaceStreams, NinePatchKeepsCornersAndSkipsEmptyImages)
{
    TaOglComponentTexture texture;
    texture.setImage (filledImage (juce::Image::ARGB, 10, 10));
    recorder.clear();
    editor.m_surface.drawNinePatch (texture, 2, 3, { 0, 0, 40, 30 });
    const auto vertices = calls ({ "glVertex2i" });
    ASSERT_EQ (vertices.size(), 36u);
    EXPECT_EQ ((Calls (vertices.begin(), vertices.begin() + 4)),
               (Calls { "glVertex2i 0 0", "glVertex2i 2 0", "glVertex2i 2 3", "glVertex2i 0 3" }));
    EXPECT_EQ ((Calls (vertices.end() - 4, vertices.end())),
               (Calls { "glVertex2i 38 27", "glVertex2i 40 27", "glVertex2i 40 30", "glVertex2i 38 30" }));

    TaOglComponentTexture empty;
    recorder.clear();
    // An empty image gives no glBegin and no vertices.
    editor.m_surface.drawNinePatch (empty, 2, 3, { 0, 0, 40, 30 });
    EXPECT_TRUE (calls ({ "glVertex2i", "glBegin" }).empty());
}

TEST_F (SurfaceStreams, FrameBuffersKeepTheirTextureWhileTheSizeStays)
{
    TaJuceFrameBuffer buffer;
    buffer.setOwner (&editor);

    buffer.beginRendering (10, 8);
    buffer.endRendering();
    // The first begin creates a texture and a frame buffer and clears them.
    EXPECT_EQ (calls ({ "glGenTextures", "glClear", "glGenFramebuffers" }),
               (Calls { "glGenTextures 1", "glGenFramebuffers 1", "glClear GL_COLOR_BUFFER_BIT" }));
    // The viewport is set to the buffer's 10 x 8, then the end of rendering restores the surface's
    // 100 x 80.
    EXPECT_EQ (calls ({ "glViewport" }), (Calls { "glViewport 0 0 10 8", "glViewport 0 0 100 80" }));

    recorder.clear();
    // The same size again creates nothing and clears nothing.
    buffer.beginRendering (10, 8);
    buffer.endRendering();
    EXPECT_TRUE (calls ({ "glGenTextures", "glDeleteTextures", "glClear" }).empty());

    recorder.clear();
    // A new size deletes the old texture, then creates and allocates a 12 x 8 RGBA8 one and clears
    // it.
    buffer.beginRendering (12, 8);
    EXPECT_EQ (calls ({ "glGenTextures", "glDeleteTextures", "glClear", "glTexImage2D" }),
               (Calls { "glDeleteTextures 1", "glGenTextures 1",
                        "glTexImage2D GL_TEXTURE_2D 0 GL_RGBA8 12 8 0 GL_RGBA GL_UNSIGNED_BYTE", "glClear GL_COLOR_BUFFER_BIT" }));
    buffer.endRendering();

    recorder.clear();
    // Drawing pairs v 0 with the bottom edge (y 2) and v 1 with the top edge (y 0).
    buffer.draw ({ 0, 0, 4, 2 });
    EXPECT_EQ (calls ({ "glTexCoord2f", "glVertex2i" }),
               (Calls { "glTexCoord2f 0 0", "glVertex2i 0 2", "glTexCoord2f 0 1", "glVertex2i 0 0",
                        "glTexCoord2f 1 1", "glVertex2i 4 0", "glTexCoord2f 1 0", "glVertex2i 4 2" }));
}

//==============================================================================
namespace
{
/** A drawn component with three textures that it binds and draws on every frame, like a
    channel strip with its images. */
struct TexturedStrip : public LambdaChild
{
    TexturedStrip()
    {
        for (auto& t : textures)
            t.setImage (filledImage (juce::Image::ARGB, 4, 4));
        // Binds each texture to the surface it is drawn on and draws it on every frame. The first
        // frame generates and uploads; later frames only bind.
        m_paint = [this] (LambdaChild&) {
            for (auto& t : textures)
            {
                t.bind (m_oglComponent.get());
                t.draw ({ 0, 0, 4, 4 });
            }
        };
        setBounds (0, 0, 10, 10);
    }

    // The GL names the three textures hold now: zero for any that was never bound.
    std::vector<GLuint> names() const
    {
        std::vector<GLuint> result;
        for (auto& t : textures)
            result.push_back (t.textureId);
        return result;
    }

    TaOglComponentTexture textures[3];
};

/** The names of every glDeleteTextures or glDeleteFramebuffers line, in order. */
std::vector<GLuint> deletedNames (const Calls& lines)
{
    // Every space-separated token after the call name counts as a name, so "glDeleteTextures 4 5"
    // gives 4 and 5. Callers filter the lines to the delete calls first.
    std::vector<GLuint> names;
    for (const auto& line : lines)
    {
        auto tokens = juce::StringArray::fromTokens (line, " ", "");
        for (int i = 1; i < tokens.size(); ++i)
            names.push_back ((GLuint) tokens[i].getIntValue());
    }
    return names;
}
}

TEST_F (SurfaceStreams, RebuildDeletesWhatItCreatedAtTheNextFrame)
{
    auto& surface = editor.m_surface;
    // Enables frames and skips the viewport setup, so the stream holds only the tree's drawing.
    surface.m_renderingEnabled = true;
    surface.m_needsViewportReset = false;

    auto strip = std::make_unique<TexturedStrip>();
    editor.addDrawnChild (*strip);
    surface.renderOpenGL();
    const auto created = strip->names();
    ASSERT_EQ (created.size(), 3u);
    for (auto name : created)
        ASSERT_NE (name, 0u);

    // The strip is rebuilt (taken out of the tree and destroyed on the message thread, a new
    // one made): no GL call there, the names are deleted by the next frame.
    recorder.clear();
    {
        // renderOpenGL skips frames while another thread holds this lock (see the lock test
        // below). Holding it here keeps a frame from running while the tree changes.
        const juce::ScopedLock lock (surface.m_renderLock);
        surface.removeChildComponent (strip.get());
        strip.reset();
    }
    // Destroying the strip off the render path issues no GL call; its names wait for the next
    // frame.
    EXPECT_TRUE (calls ({ "glDeleteTextures" }).empty());
    strip = std::make_unique<TexturedStrip>();
    editor.addDrawnChild (*strip);

    surface.renderOpenGL();
    auto deleted = deletedNames (calls ({ "glDeleteTextures" }));
    // Sorting makes the check independent of the order in which the waiting names are deleted.
    std::sort (deleted.begin(), deleted.end());
    EXPECT_EQ (deleted, created);
    EXPECT_EQ (calls ({ "glTexImage2D" }).size(), 3u);     // the new strip's own uploads
    EXPECT_EQ (surface.getNumTextureUsers(), 3);            // only the new strip's textures are registered

    recorder.clear();
    surface.renderOpenGL();
    EXPECT_TRUE (calls ({ "glDeleteTextures", "glTexImage2D" }).empty());
    // The new strip leaves the tree before it is destroyed at the end of the test.
    const juce::ScopedLock lock (surface.m_renderLock);
    surface.removeChildComponent (strip.get());
}

TEST_F (SurfaceStreams, FrameBuffersAreReleasedWhenTheyGoAndWhenTheContextCloses)
{
    auto& surface = editor.m_surface;
    surface.m_renderingEnabled = true;
    surface.m_needsViewportReset = false;

    struct Case { const char* what; bool destroyFirst; };
    for (const auto& c : { Case { "frame buffer destroyed, then a frame", true },
                           Case { "context closing while the frame buffer lives", false } })
    {
        SCOPED_TRACE (c.what);
        auto buffer = std::make_unique<TaJuceFrameBuffer>();
        buffer->setOwner (&editor);
        buffer->beginRendering (8, 8);
        buffer->endRendering();
        // The names are saved now, because the buffer may be destroyed before they are compared.
        const auto texture = buffer->textureId, framebuffer = buffer->framebufferId;
        ASSERT_NE (texture, 0u);
        ASSERT_NE (framebuffer, 0u);

        recorder.clear();
        if (c.destroyFirst)
        {
            // Destroyed outside a frame: nothing is deleted until the frame that follows.
            buffer.reset();
            EXPECT_TRUE (calls ({ "glDeleteTextures", "glDeleteFramebuffers" }).empty());
            surface.renderOpenGL();
        }
        else
        {
            // Closing the context deletes the names directly and zeroes the buffer's own copies of
            // them.
            surface.openGLContextClosing();
            EXPECT_EQ (buffer->textureId, 0u);
            EXPECT_EQ (buffer->framebufferId, 0u);
        }
        EXPECT_EQ (calls ({ "glDeleteTextures", "glDeleteFramebuffers" }),
                   (Calls { "glDeleteTextures " + juce::String ((int) texture),
                            "glDeleteFramebuffers " + juce::String ((int) framebuffer) }));

        // Nothing is deleted twice.
        recorder.clear();
        // Whichever path ran first, neither destroying the buffer, nor a frame, nor another close
        // deletes those names again.
        buffer.reset();
        surface.renderOpenGL();
        surface.openGLContextClosing();
        EXPECT_TRUE (calls ({ "glDeleteTextures", "glDeleteFramebuffers" }).empty());
    }
}

TEST_F (SurfaceStreams, ResizeUploadsNothing)
{
    auto& surface = editor.m_surface;
    surface.m_renderingEnabled = true;
    surface.m_needsViewportReset = false;
    TexturedStrip strip;
    editor.addDrawnChild (strip);
    surface.renderOpenGL();
    const auto names = strip.names();

    // A resize is a viewport change, not a context change: the projection is set up again,
    // the textures stay as they are.
    recorder.clear();
    // Resizing the editor only flags the viewport for setup at the next frame.
    editor.setSize (140, 90);
    ASSERT_TRUE (surface.m_needsViewportReset.load());
    surface.renderOpenGL();
    // Only the new viewport is set; no texture is generated, uploaded or deleted.
    EXPECT_EQ (calls ({ "glViewport" }), (Calls { "glViewport 0 0 140 90" }));
    EXPECT_TRUE (calls ({ "glTexImage2D", "glGenTextures", "glDeleteTextures" }).empty());
    EXPECT_EQ (strip.names(), names);

    const juce::ScopedLock lock (surface.m_renderLock);
    surface.removeChildComponent (&strip);
}

//==============================================================================
TEST_F (SurfaceStreams, RegistryHoldsEachUserOnce)
{
    auto& surface = editor.m_surface;
    TaOglComponentTexture a, b;
    // Registration refuses null and a second entry for the same user. It returns true only when
    // the registry changes, and unregistering works the same way.
    EXPECT_FALSE (surface.registerTextureUser (nullptr));
    EXPECT_TRUE (surface.registerTextureUser (&a));
    EXPECT_FALSE (surface.registerTextureUser (&a));
    EXPECT_TRUE (surface.registerTextureUser (&b));
    EXPECT_EQ (surface.getNumTextureUsers(), 2);
    EXPECT_TRUE (surface.unregisterTextureUser (&a));
    EXPECT_FALSE (surface.unregisterTextureUser (&a));
    EXPECT_TRUE (surface.unregisterTextureUser (&b));
}

TEST_F (SurfaceStreams, ViewportMapsPixelsWithYDown)
{
    // The projection scales by 2 / 100 = 0.02 and -2 / 80 = -0.025, then moves by (-1, 1). Pixel
    // (0, 0) lands at the top-left corner (-1, 1) and (100, 80) at (1, -1), so y grows downwards.
    editor.m_surface.setupViewport();
    EXPECT_EQ (recorder.getCalls(), (Calls { "glViewport 0 0 100 80", "glMatrixMode GL_PROJECTION", "glLoadIdentity",
                                             "glLoadMatrixf 0.02 0 0 0 0 -0.025 0 0 0 0 1 0 -1 1 0 1",
                                             "glTranslatef 0 0 0", "glMatrixMode GL_MODELVIEW" }));

    // A surface of zero width keeps the identity projection.
    recorder.clear();
    {
        const juce::ScopedLock lock (editor.m_surface.m_renderLock);
        // The surface is resized under the render lock, as every change to it is in these tests.
        editor.m_surface.setSize (0, 80);
    }
    editor.m_surface.setupViewport();
    // With no width, no matrix is loaded and the projection stays the identity.
    EXPECT_EQ (recorder.getCalls(), (Calls { "glViewport 0 0 0 80", "glMatrixMode GL_PROJECTION", "glLoadIdentity",
                                             "glMatrixMode GL_MODELVIEW" }));
}

TEST_F (SurfaceStreams, TreeWalkPushesTranslatesAndPops)
{
    // surface
    //   a (10, 20)          drawn
    //     plain (1, 1)      plain juce::Component: skipped with its child
    //       hiddenByPlain   drawn
    //     a1 (5, 6)         drawn
    //   b (30, 40)          invisible: pushed and popped, nothing drawn
    //     b1                not visited
    //   orphan              no owner: nothing at all
    Marked a (1), hiddenByPlain (2), a1 (3), b (4), b1 (5), orphan (6);
    juce::Component plain;
    a.setBounds (10, 20, 50, 50);
    a1.setBounds (5, 6, 10, 10);
    plain.setBounds (1, 1, 10, 10);
    b.setBounds (30, 40, 10, 10);

    editor.addDrawnChild (a);
    editor.addDrawnChild (b);
    {
        const juce::ScopedLock lock (editor.m_surface.m_renderLock);
        // Added directly rather than through addDrawnChild, so it has no owner.
        editor.m_surface.addAndMakeVisible (orphan);
        a.addAndMakeVisible (plain);
        plain.addAndMakeVisible (hiddenByPlain);
        a.addAndMakeVisible (a1);
        b.addAndMakeVisible (b1);
        b.setVisible (false);
    }
    // b1 gets an owner too, so its absence shows that it is skipped for its invisible parent and
    // not for lacking an owner.
    for (auto* c : { &hiddenByPlain, &a1, &b1 })
        c->setOwner (&editor);

    editor.m_surface.m_renderingEnabled = true;
    editor.m_surface.m_needsViewportReset = false;
    recorder.clear();
    editor.m_surface.renderOpenGL();

    // a draws before its children, and a1's translation is relative to a. Marks 2, 5 and 6 never
    // appear.
    EXPECT_EQ (calls ({ "glPushMatrix", "glTranslatef", "glPopMatrix", "glRecti" }),
               (Calls { "glPushMatrix", "glTranslatef 10 20 0", "glRecti 1 1 2 2",
                        "glPushMatrix", "glTranslatef 5 6 0", "glRecti 3 3 4 4", "glPopMatrix",
                        "glPopMatrix",
                        "glPushMatrix", "glTranslatef 30 40 0", "glPopMatrix" }));
    EXPECT_EQ (a.getTypeName(), "LambdaChild");
    // A child that never sets its type name reports this default text.
    EXPECT_EQ (TaOglChildComponent().getTypeName(), "TYPE NAME NOT SET");
}

TEST_F (SurfaceStreams, ContextClosingReachesChildrenAndGrandchildrenOnly)
{
    struct Closing : public LambdaChild
    {
        void glContextClosing() override { ++closed; }
        int closed = 0;
    };
    Closing child, grandchild, greatGrandchild;
    editor.addDrawnChild (child);
    child.addAndMakeVisible (grandchild);
    grandchild.addAndMakeVisible (greatGrandchild);
    // Children added with addAndMakeVisible get no owner until it is set here.
    grandchild.setOwner (&editor);
    greatGrandchild.setOwner (&editor);

    editor.m_surface.openGLContextClosing();
    EXPECT_EQ (child.closed, 1);
    EXPECT_EQ (grandchild.closed, 1);
    // The great-grandchild has an owner but is still not reached: the close goes down two levels
    // only.
    EXPECT_EQ (greatGrandchild.closed, 0);
}

TEST_F (SurfaceStreams, FramesWaitForRenderingEnabledAndSkipWhileTheLockIsHeld)
{
    auto& surface = editor.m_surface;
    LambdaChild child;
    editor.addDrawnChild (child);
    const auto constructed = surface.m_lastFrameTime;

    surface.renderOpenGL();                                  // rendering not yet enabled
    EXPECT_TRUE (recorder.getCalls().empty());
    EXPECT_EQ (surface.m_lastFrameTime, constructed);

    surface.m_renderingEnabled = true;
    {
        // The promises make renderOpenGL run exactly while the other thread holds the lock, and
        // release that thread only after the attempt.
        std::promise<void> locked, release;
        std::thread holder ([&] {
            const juce::ScopedLock lock (surface.m_renderLock);
            locked.set_value();
            release.get_future().wait();
        });
        locked.get_future().wait();
        surface.renderOpenGL();                              // skipped: another thread holds the lock
        release.set_value();
        holder.join();
    }
    EXPECT_TRUE (recorder.getCalls().empty());
    EXPECT_EQ (surface.m_lastFrameTime, constructed);
    // A skipped frame neither counts as rendered nor moves the last frame time.
    EXPECT_EQ (surface.getNumRenderedFrames(), 0u);

    // A stopped editor timer is restarted by the next frame, which reports the time since
    // construction as elapsed.
    editor.m_timerRunning = false;
    // Sleeps so that at least 5 ms pass between construction and the first real frame.
    juce::Thread::sleep (5);
    surface.renderOpenGL();
    // The frame starts the stopped timer once.
    EXPECT_EQ (editor.m_timerStarts.load(), 1);
    EXPECT_EQ (surface.getNumRenderedFrames(), 1u);
    EXPECT_GE (child.m_lastElapsedMs.load(), 5u);
    EXPECT_GT (surface.m_lastFrameTime, constructed);
}

TEST_F (SurfaceStreams, SetOwnerAgainReplacesTheNineFonts)
{
    auto& surface = editor.m_surface;
    // The nine fonts in index order, each with its own height.
    const int heights[TaOglComponent::numFonts] = { 11, 12, 13, 15, 19, 21, 23, 25, 29 };
    for (int i = 0; i < TaOglComponent::numFonts; ++i)
    {
        ASSERT_NE (surface.getFont (i), nullptr);
        EXPECT_EQ (surface.getFont (i)->getHeight(), heights[i]);
    }

    surface.setOwner (&editor);   // a second call rebuilds them (ASan sees any double delete)
    for (int i = 0; i < TaOglComponent::numFonts; ++i)
        EXPECT_NE (surface.getFont (i), nullptr);
    // Index 9 is past the nine fonts and gives null.
    EXPECT_EQ (surface.getFont (9), nullptr);
}

TEST_F (SurfaceStreams, PulsingFrameOfATinyComponentHasAnEmptyFill)
{
    LambdaChild tiny;
    tiny.setSize (2, 2);
    editor.addDrawnChild (tiny);
    recorder.clear();
    tiny.drawPulsingFrame();
    // In 2 x 2, four one-pixel edges use every pixel, so the inner fill from (1, 1) to (1, 1)
    // covers nothing.
    EXPECT_EQ (calls ({ "glRecti" }), (Calls { "glRecti 0 0 2 1", "glRecti 0 1 2 2", "glRecti 0 0 1 2", "glRecti 1 0 2 2",
                                              "glRecti 1 1 1 1" }));
    const auto colours = calls ({ "glColor4ub" });
    ASSERT_EQ (colours.size(), 2u);
    EXPECT_EQ (colours[0], "glColor4ub 255 128 255 200");
    // The first colour is the frame's fixed one; only the fill's alpha of 50 is checked.
    EXPECT_TRUE (colours[1].endsWith (" 50"));
}

TEST (OglChildComponents, ComponentAtAPointIncludesHiddenOnes)
{
    juce::Component root, hidden, inner;
    root.setSize (100, 100);
    hidden.setBounds (10, 10, 50, 50);
    inner.setBounds (5, 5, 10, 10);
    root.addChildComponent (hidden);       // not visible
    hidden.addAndMakeVisible (inner);

    // (20, 20) is (10, 10) inside hidden and inside inner's (5, 5, 10, 10), so the deepest
    // component wins even under an invisible parent. At (40, 40), local (30, 30) misses inner and
    // gives hidden.
    EXPECT_EQ (getComponentAtIgnoringVisibility (&root, { 20, 20 }), &inner);
    EXPECT_EQ (getComponentAtIgnoringVisibility (&root, { 40, 40 }), &hidden);
    EXPECT_EQ (getComponentAtIgnoringVisibility (&root, { 80, 80 }), &root);
    // x equal to the width is already outside, so the result is null.
    EXPECT_EQ (getComponentAtIgnoringVisibility (&root, { 100, 5 }), nullptr);    // x = width
    EXPECT_EQ (getComponentAtIgnoringVisibility (&root, { -1, 5 }), nullptr);
    EXPECT_EQ (getComponentAtIgnoringVisibility (nullptr, { 1, 1 }), nullptr);
}

TEST (OglChildComponents, LiveCountFollowsConstructionAndDestruction)
{
    // A count of live child components shared by every instance. Comparing to the starting value
    // keeps the test independent of other live objects.
    const int before = TaOglChildComponent::getNumLiveComponents();
    {
        LambdaChild a, b;
        EXPECT_EQ (TaOglChildComponent::getNumLiveComponents(), before + 2);
    }
    EXPECT_EQ (TaOglChildComponent::getNumLiveComponents(), before);
}
