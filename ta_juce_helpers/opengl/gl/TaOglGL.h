/*
 * Declares the fixed-function OpenGL calls the drawing layer may make as an abstract
 * TaOglGLDispatch with one pure virtual per call, and TaOglGL, a struct of static functions with
 * the same names and signatures. Each static looks up the calling thread's dispatch through get()
 * on every call and forwards its arguments unchanged, so a call costs one thread-local read plus
 * one virtual call. A new GL call has to be added to this interface, to the static forwarders and
 * to every dispatch that is instantiated, or those classes stay abstract and fail to compile.
 */
#pragma once

#include <juce_opengl/juce_opengl.h>

/** The OpenGL calls of the drawing layer, behind one thin dispatch.

    Drawing code calls TaOglGL::glColor4ub (...) and its kin instead of juce::gl directly. By
    default every call goes straight to juce::gl; a test can route the calls of its own thread
    to a recorder (TaOglGLRecorder) with TaOglGL::ScopedDispatch and check the call stream
    without any GL context. Other threads (a real render thread) are not affected.
*/
class TaOglGLDispatch
{
public:
    // Virtual so that deleting a derived dispatch through a TaOglGLDispatch pointer runs the
    // derived destructor.
    virtual ~TaOglGLDispatch() = default;

    // Arguments keep the exact GL types so that an implementation can pass them to juce::gl
    // without conversion.
    virtual void glColor4ub (GLubyte r, GLubyte g, GLubyte b, GLubyte a) = 0;
    virtual void glEnable (GLenum cap) = 0;
    virtual void glDisable (GLenum cap) = 0;
    virtual void glBlendFunc (GLenum src, GLenum dst) = 0;
    virtual void glLineWidth (GLfloat width) = 0;
    virtual void glPointSize (GLfloat size) = 0;
    virtual void glHint (GLenum target, GLenum mode) = 0;

    // In GL a glBegin must be matched by glEnd, with only vertex, texture coordinate and colour
    // calls between them. This layer passes the calls through and checks neither rule.
    virtual void glBegin (GLenum mode) = 0;
    virtual void glEnd() = 0;
    virtual void glVertex2i (GLint x, GLint y) = 0;
    virtual void glVertex2f (GLfloat x, GLfloat y) = 0;
    virtual void glTexCoord2f (GLfloat u, GLfloat v) = 0;
    virtual void glRecti (GLint x1, GLint y1, GLint x2, GLint y2) = 0;

    // Matrix calls act on the stack chosen by the last glMatrixMode, and every glPushMatrix needs
    // a glPopMatrix on the same stack.
    virtual void glMatrixMode (GLenum mode) = 0;
    virtual void glLoadIdentity() = 0;
    // m must point to 16 floats in column-major order, as GL reads them.
    virtual void glLoadMatrixf (const GLfloat* m) = 0;
    virtual void glPushMatrix() = 0;
    virtual void glPopMatrix() = 0;
    virtual void glTranslatef (GLfloat x, GLfloat y, GLfloat z) = 0;
    virtual void glViewport (GLint x, GLint y, GLsizei w, GLsizei h) = 0;
    virtual void glScissor (GLint x, GLint y, GLsizei w, GLsizei h) = 0;

    virtual void glClearColor (GLfloat r, GLfloat g, GLfloat b, GLfloat a) = 0;
    virtual void glClear (GLbitfield mask) = 0;

    virtual void glTexEnvi (GLenum target, GLenum name, GLint value) = 0;
    virtual void glPixelStorei (GLenum name, GLint value) = 0;
    // ids must have room for n names; the implementation writes them there.
    virtual void glGenTextures (GLsizei n, GLuint* ids) = 0;
    virtual void glDeleteTextures (GLsizei n, const GLuint* ids) = 0;
    virtual void glBindTexture (GLenum target, GLuint id) = 0;
    virtual void glTexImage2D (GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h,
                               GLint border, GLenum format, GLenum type, const void* pixels) = 0;
    virtual void glTexParameteri (GLenum target, GLenum name, GLint value) = 0;

    // Framebuffer calls for rendering into a texture: generate, bind, attach a texture as a colour
    // attachment, then check the status.
    virtual void glGenFramebuffers (GLsizei n, GLuint* ids) = 0;
    virtual void glDeleteFramebuffers (GLsizei n, const GLuint* ids) = 0;
    virtual void glBindFramebuffer (GLenum target, GLuint id) = 0;
    virtual void glFramebufferTexture2D (GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level) = 0;
    virtual void glDrawBuffer (GLenum buffer) = 0;
    // The caller decides from the returned status whether the framebuffer can be drawn into.
    virtual GLenum glCheckFramebufferStatus (GLenum target) = 0;

    // Queries return whatever the installed dispatch answers. Under a test, code that branches on
    // them follows the dispatch's fixed answers rather than a real device.
    virtual GLenum glGetError() = 0;
    virtual const GLubyte* glGetString (GLenum name) = 0;
    virtual void glGetIntegerv (GLenum name, GLint* values) = 0;
    virtual void glReadPixels (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) = 0;
    virtual void glFinish() = 0;

    /** True when the context is the one current on the calling thread (the texture code's
        context test). */
    virtual bool isContextCurrent (const juce::OpenGLContext& context) = 0;
};

//==============================================================================
/** The calls as the drawing code makes them: each forwards to the calling thread's dispatch. */
struct TaOglGL
{
    /** The calling thread's dispatch: a test's recorder, or juce::gl. */
    static TaOglGLDispatch& get() noexcept;

    /** Routes the calling thread's GL calls to another dispatch for its lifetime. */
    class ScopedDispatch
    {
    public:
        // explicit keeps a dispatch reference from turning into a scope by implicit conversion.
        explicit ScopedDispatch (TaOglGLDispatch& dispatch) noexcept;
        ~ScopedDispatch();

    private:
        // The calling thread's dispatch pointer as it was at construction, possibly null; the
        // destructor writes it back.
        TaOglGLDispatch* m_previous;
        // A copy would let two objects write the same saved pointer back, restoring it twice and
        // out of order.
        JUCE_DECLARE_NON_COPYABLE (ScopedDispatch)
    };

    // Each forwarder calls get() anew, so a ScopedDispatch created or ended between two calls
    // changes where the very next call goes.
    static void glColor4ub (GLubyte r, GLubyte g, GLubyte b, GLubyte a) { get().glColor4ub (r, g, b, a); }
    static void glEnable (GLenum cap)                     { get().glEnable (cap); }
    static void glDisable (GLenum cap)                    { get().glDisable (cap); }
    static void glBlendFunc (GLenum src, GLenum dst)      { get().glBlendFunc (src, dst); }
    static void glLineWidth (GLfloat width)               { get().glLineWidth (width); }
    static void glPointSize (GLfloat size)                { get().glPointSize (size); }
    static void glHint (GLenum target, GLenum mode)       { get().glHint (target, mode); }

    static void glBegin (GLenum mode)                     { get().glBegin (mode); }
    static void glEnd()                                   { get().glEnd(); }
    static void glVertex2i (GLint x, GLint y)             { get().glVertex2i (x, y); }
    static void glVertex2f (GLfloat x, GLfloat y)         { get().glVertex2f (x, y); }
    static void glTexCoord2f (GLfloat u, GLfloat v)       { get().glTexCoord2f (u, v); }
    static void glRecti (GLint x1, GLint y1, GLint x2, GLint y2) { get().glRecti (x1, y1, x2, y2); }

    static void glMatrixMode (GLenum mode)                { get().glMatrixMode (mode); }
    static void glLoadIdentity()                          { get().glLoadIdentity(); }
    static void glLoadMatrixf (const GLfloat* m)          { get().glLoadMatrixf (m); }
    static void glPushMatrix()                            { get().glPushMatrix(); }
    static void glPopMatrix()                             { get().glPopMatrix(); }
    static void glTranslatef (GLfloat x, GLfloat y, GLfloat z) { get().glTranslatef (x, y, z); }
    static void glViewport (GLint x, GLint y, GLsizei w, GLsizei h) { get().glViewport (x, y, w, h); }
    static void glScissor (GLint x, GLint y, GLsizei w, GLsizei h) { get().glScissor (x, y, w, h); }

    static void glClearColor (GLfloat r, GLfloat g, GLfloat b, GLfloat a) { get().glClearColor (r, g, b, a); }
    static void glClear (GLbitfield mask)                 { get().glClear (mask); }

    static void glTexEnvi (GLenum target, GLenum name, GLint value) { get().glTexEnvi (target, name, value); }
    static void glPixelStorei (GLenum name, GLint value)  { get().glPixelStorei (name, value); }
    static void glGenTextures (GLsizei n, GLuint* ids)    { get().glGenTextures (n, ids); }
    static void glDeleteTextures (GLsizei n, const GLuint* ids) { get().glDeleteTextures (n, ids); }
    static void glBindTexture (GLenum target, GLuint id)  { get().glBindTexture (target, id); }
    static void glTexImage2D (GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h,
                              GLint border, GLenum format, GLenum type, const void* pixels)
    {
        get().glTexImage2D (target, level, internalFormat, w, h, border, format, type, pixels);
    }
    static void glTexParameteri (GLenum target, GLenum name, GLint value) { get().glTexParameteri (target, name, value); }

    static void glGenFramebuffers (GLsizei n, GLuint* ids) { get().glGenFramebuffers (n, ids); }
    static void glDeleteFramebuffers (GLsizei n, const GLuint* ids) { get().glDeleteFramebuffers (n, ids); }
    static void glBindFramebuffer (GLenum target, GLuint id) { get().glBindFramebuffer (target, id); }
    static void glFramebufferTexture2D (GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level)
    {
        get().glFramebufferTexture2D (target, attachment, texTarget, texture, level);
    }
    static void glDrawBuffer (GLenum buffer)              { get().glDrawBuffer (buffer); }
    static GLenum glCheckFramebufferStatus (GLenum target) { return get().glCheckFramebufferStatus (target); }

    static GLenum glGetError()                            { return get().glGetError(); }
    static const GLubyte* glGetString (GLenum name)       { return get().glGetString (name); }
    static void glGetIntegerv (GLenum name, GLint* values) { get().glGetIntegerv (name, values); }
    static void glReadPixels (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels)
    {
        get().glReadPixels (x, y, w, h, format, type, pixels);
    }
    static void glFinish()                                { get().glFinish(); }

    // Forwarded like the GL calls. Texture code asking whether its context is current gets the
    // recorder's setting under a test, instead of the real thread state.
    static bool isContextCurrent (const juce::OpenGLContext& context) { return get().isContextCurrent (context); }
};
