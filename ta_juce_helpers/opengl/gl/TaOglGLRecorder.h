#pragma once

#include "ta_juce_helpers/opengl/gl/TaOglGL.h"

#include <stdexcept>
#include <vector>

/** A GL dispatch that draws nothing and records every call as one line of text, for tests of
    the drawing code without a GL context ("glColor4ub 255 0 0 255", "glBegin GL_QUADS",
    "glVertex2f 0.5 1"). Enums are written by name, floats as printf's "%g".

    Texture names come from a counter starting at 1; the context test answers what
    setContextCurrent said (true by default); glGetError answers GL_NO_ERROR.
    Install it for the calling thread with TaOglGL::ScopedDispatch.
*/
class TaOglGLRecorder final : public TaOglGLDispatch
{
public:
    TaOglGLRecorder() = default;

    /** The recorded lines, oldest first. */
    const std::vector<juce::String>& getCalls() const noexcept  { return m_calls; }

    /** The recorded lines whose call name is one of 'names' (e.g. { "glVertex2f", "glTexCoord2f" }). */
    std::vector<juce::String> getCalls (const juce::StringArray& names) const;

    /** The lines joined with '\n'. */
    juce::String toText() const;

    void clear()                                       { m_calls.clear(); }
    void setContextCurrent (bool isCurrent) noexcept   { m_contextCurrent = isCurrent; }

    /** A call beyond this many recorded lines throws std::length_error, so that a drawing loop
        that never ends fails its test instead of filling the memory (0: no limit). */
    void setCallLimit (size_t maxCalls) noexcept       { m_callLimit = maxCalls; }

    /** The name of a GL enum the drawing layer uses, or its number. */
    static juce::String enumName (GLenum value);

    void glColor4ub (GLubyte r, GLubyte g, GLubyte b, GLubyte a) override;
    void glEnable (GLenum cap) override;
    void glDisable (GLenum cap) override;
    void glBlendFunc (GLenum src, GLenum dst) override;
    void glLineWidth (GLfloat width) override;
    void glPointSize (GLfloat size) override;
    void glHint (GLenum target, GLenum mode) override;
    void glBegin (GLenum mode) override;
    void glEnd() override;
    void glVertex2i (GLint x, GLint y) override;
    void glVertex2f (GLfloat x, GLfloat y) override;
    void glTexCoord2f (GLfloat u, GLfloat v) override;
    void glRecti (GLint x1, GLint y1, GLint x2, GLint y2) override;
    void glMatrixMode (GLenum mode) override;
    void glLoadIdentity() override;
    void glLoadMatrixf (const GLfloat* m) override;
    void glPushMatrix() override;
    void glPopMatrix() override;
    void glTranslatef (GLfloat x, GLfloat y, GLfloat z) override;
    void glViewport (GLint x, GLint y, GLsizei w, GLsizei h) override;
    void glScissor (GLint x, GLint y, GLsizei w, GLsizei h) override;
    void glClearColor (GLfloat r, GLfloat g, GLfloat b, GLfloat a) override;
    void glClear (GLbitfield mask) override;
    void glTexEnvi (GLenum target, GLenum name, GLint value) override;
    void glPixelStorei (GLenum name, GLint value) override;
    void glGenTextures (GLsizei n, GLuint* ids) override;
    void glDeleteTextures (GLsizei n, const GLuint* ids) override;
    void glBindTexture (GLenum target, GLuint id) override;
    void glTexImage2D (GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h,
                       GLint border, GLenum format, GLenum type, const void* pixels) override;
    void glTexParameteri (GLenum target, GLenum name, GLint value) override;
    void glGenFramebuffers (GLsizei n, GLuint* ids) override;
    void glDeleteFramebuffers (GLsizei n, const GLuint* ids) override;
    void glBindFramebuffer (GLenum target, GLuint id) override;
    void glFramebufferTexture2D (GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level) override;
    void glDrawBuffer (GLenum buffer) override;
    GLenum glCheckFramebufferStatus (GLenum target) override;
    GLenum glGetError() override;
    const GLubyte* glGetString (GLenum name) override;
    void glGetIntegerv (GLenum name, GLint* values) override;
    void glReadPixels (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) override;
    void glFinish() override;
    bool isContextCurrent (const juce::OpenGLContext& context) override;

private:
    void add (const juce::String& line);

    std::vector<juce::String> m_calls;
    size_t m_callLimit = 0;
    GLuint m_nextName = 1;
    bool m_contextCurrent = true;
};
