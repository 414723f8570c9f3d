/*
 * Chooses, per thread, where the TaOglGL calls go. A process-wide TaOglGLDirect forwards each call
 * unchanged to juce::gl. A thread_local pointer, null by default, can replace it for one thread,
 * and get() reads that pointer on every call. ScopedDispatch swaps the pointer in and puts the old
 * value back when it ends, so scopes nest and must end in the reverse order of their creation,
 * which stack objects give by themselves.
 */
#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

namespace
{
/** Every call straight to juce::gl. */
class TaOglGLDirect final : public TaOglGLDispatch
{
public:
    void glColor4ub (GLubyte r, GLubyte g, GLubyte b, GLubyte a) override { juce::gl::glColor4ub (r, g, b, a); }
    void glEnable (GLenum cap) override                     { juce::gl::glEnable (cap); }
    void glDisable (GLenum cap) override                    { juce::gl::glDisable (cap); }
    void glBlendFunc (GLenum src, GLenum dst) override      { juce::gl::glBlendFunc (src, dst); }
    void glLineWidth (GLfloat width) override               { juce::gl::glLineWidth (width); }
    void glPointSize (GLfloat size) override                { juce::gl::glPointSize (size); }
    void glHint (GLenum target, GLenum mode) override       { juce::gl::glHint (target, mode); }

    void glBegin (GLenum mode) override                     { juce::gl::glBegin (mode); }
    void glEnd() override                                   { juce::gl::glEnd(); }
    void glVertex2i (GLint x, GLint y) override             { juce::gl::glVertex2i (x, y); }
    void glVertex2f (GLfloat x, GLfloat y) override         { juce::gl::glVertex2f (x, y); }
    void glTexCoord2f (GLfloat u, GLfloat v) override       { juce::gl::glTexCoord2f (u, v); }
    void glRecti (GLint x1, GLint y1, GLint x2, GLint y2) override { juce::gl::glRecti (x1, y1, x2, y2); }

    void glMatrixMode (GLenum mode) override                { juce::gl::glMatrixMode (mode); }
    void glLoadIdentity() override                          { juce::gl::glLoadIdentity(); }
    void glLoadMatrixf (const GLfloat* m) override          { juce::gl::glLoadMatrixf (m); }
    void glPushMatrix() override                            { juce::gl::glPushMatrix(); }
    void glPopMatrix() override                             { juce::gl::glPopMatrix(); }
    void glTranslatef (GLfloat x, GLfloat y, GLfloat z) override { juce::gl::glTranslatef (x, y, z); }
    void glViewport (GLint x, GLint y, GLsizei w, GLsizei h) override { juce::gl::glViewport (x, y, w, h); }
    void glScissor (GLint x, GLint y, GLsizei w, GLsizei h) override  { juce::gl::glScissor (x, y, w, h); }

    void glClearColor (GLfloat r, GLfloat g, GLfloat b, GLfloat a) override { juce::gl::glClearColor (r, g, b, a); }
    void glClear (GLbitfield mask) override                 { juce::gl::glClear (mask); }

    void glTexEnvi (GLenum target, GLenum name, GLint value) override { juce::gl::glTexEnvi (target, name, value); }
    void glPixelStorei (GLenum name, GLint value) override  { juce::gl::glPixelStorei (name, value); }
    void glGenTextures (GLsizei n, GLuint* ids) override    { juce::gl::glGenTextures (n, ids); }
    void glDeleteTextures (GLsizei n, const GLuint* ids) override { juce::gl::glDeleteTextures (n, ids); }
    void glBindTexture (GLenum target, GLuint id) override  { juce::gl::glBindTexture (target, id); }
    void glTexImage2D (GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h,
                       GLint border, GLenum format, GLenum type, const void* pixels) override
    {
        juce::gl::glTexImage2D (target, level, internalFormat, w, h, border, format, type, pixels);
    }
    void glTexParameteri (GLenum target, GLenum name, GLint value) override { juce::gl::glTexParameteri (target, name, value); }

    void glGenFramebuffers (GLsizei n, GLuint* ids) override { juce::gl::glGenFramebuffers (n, ids); }
    void glDeleteFramebuffers (GLsizei n, const GLuint* ids) override { juce::gl::glDeleteFramebuffers (n, ids); }
    void glBindFramebuffer (GLenum target, GLuint id) override { juce::gl::glBindFramebuffer (target, id); }
    void glFramebufferTexture2D (GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level) override
    {
        juce::gl::glFramebufferTexture2D (target, attachment, texTarget, texture, level);
    }
    void glDrawBuffer (GLenum buffer) override              { juce::gl::glDrawBuffer (buffer); }
    GLenum glCheckFramebufferStatus (GLenum target) override { return juce::gl::glCheckFramebufferStatus (target); }

    GLenum glGetError() override                            { return juce::gl::glGetError(); }
    const GLubyte* glGetString (GLenum name) override       { return juce::gl::glGetString (name); }
    void glGetIntegerv (GLenum name, GLint* values) override { juce::gl::glGetIntegerv (name, values); }
    void glReadPixels (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) override
    {
        juce::gl::glReadPixels (x, y, w, h, format, type, pixels);
    }
    void glFinish() override                                { juce::gl::glFinish(); }

    // True only when the context has a native context attached and JUCE reports this very object
    // as the calling thread's current context; a context without a raw context answers false.
    bool isContextCurrent (const juce::OpenGLContext& context) override
    {
        return context.getRawContext() != nullptr && juce::OpenGLContext::getCurrentContext() == &context;
    }
};

/** Made once: every GL call of every frame goes through it. */
TaOglGLDispatch& directDispatch() noexcept
{
    // A function-local static is built on first use, thread-safely under C++11, and lives until
    // program exit. Every thread without its own dispatch shares this one object, which holds no
    // state of its own.
    static TaOglGLDirect direct;
    return direct;
}

// One pointer per thread: installing a recorder on a test thread leaves every other thread's calls
// going to juce::gl. Null means the direct dispatch.
thread_local TaOglGLDispatch* threadDispatch = nullptr;
}

TaOglGLDispatch& TaOglGL::get() noexcept
{
    // A null pointer, the state of every new thread, falls back to the direct dispatch.
    auto* d = threadDispatch;
    return d != nullptr ? *d : directDispatch();
}

TaOglGL::ScopedDispatch::ScopedDispatch (TaOglGLDispatch& dispatch) noexcept
    : m_previous (threadDispatch)
{
    // Only the address is stored, so the dispatch must outlive this scope or later GL calls on
    // this thread reach a destroyed object.
    threadDispatch = &dispatch;
}

TaOglGL::ScopedDispatch::~ScopedDispatch()
{
    // Restores the saved value rather than null, so after an inner scope ends the outer scope's
    // dispatch is active again. Ending scopes out of order would leave installed a dispatch whose
    // scope is gone.
    threadDispatch = m_previous;
}
