/*
 * Implements the recording dispatch. Each GL call becomes one text line, the call name followed by
 * its arguments separated by single spaces, and is appended to m_calls through add, which enforces
 * the optional call limit. Numbers go through num and enums through enumName, so tests can compare
 * exact strings. Calls that must return something answer fixed values: names from a counter, a
 * complete framebuffer, no error, a fixed string and zero for integer queries. Nothing is drawn,
 * and pixel data is neither read nor written.
 */
#include "ta_juce_helpers/opengl/gl/TaOglGLRecorder.h"

#include <cstdio>

using namespace juce::gl;

namespace
{
// %g keeps six significant digits and drops trailing zeros. For example, 1.0 gives "1", 0.5 gives
// "0.5", a float 0.1 widened to double prints "0.1", and 1234567 gives "1.23457e+06". Forty bytes
// hold any %g output of a double.
juce::String num (double v)
{
    char buffer[40];
    std::snprintf (buffer, sizeof (buffer), "%g", v);
    return buffer;
}

// Builds "name a b c": for ("glVertex2f", {0.5, 1}) the result is "glVertex2f 0.5 1". With no
// arguments only the name remains.
juce::String line (const char* name, std::initializer_list<double> args)
{
    juce::String text (name);
    for (auto a : args)
        text << " " << num (a);
    return text;
}
}

juce::String TaOglGLRecorder::enumName (GLenum value)
{
    // Case labels must differ in value, so an enum that shares its number with one listed here is
    // printed under the listed name. Only the enums this drawing layer passes are named.
    switch (value)
    {
        case GL_LINES:                  return "GL_LINES";
        case GL_LINE_STRIP:             return "GL_LINE_STRIP";
        case GL_LINE_LOOP:              return "GL_LINE_LOOP";
        case GL_TRIANGLES:              return "GL_TRIANGLES";
        case GL_TRIANGLE_FAN:           return "GL_TRIANGLE_FAN";
        case GL_QUADS:                  return "GL_QUADS";
        case GL_BLEND:                  return "GL_BLEND";
        case GL_TEXTURE_2D:             return "GL_TEXTURE_2D";
        case GL_SCISSOR_TEST:           return "GL_SCISSOR_TEST";
        case GL_LINE_SMOOTH:            return "GL_LINE_SMOOTH";
        case GL_LINE_SMOOTH_HINT:       return "GL_LINE_SMOOTH_HINT";
        case GL_NICEST:                 return "GL_NICEST";
        case GL_SRC_ALPHA:              return "GL_SRC_ALPHA";
        case GL_ONE_MINUS_SRC_ALPHA:    return "GL_ONE_MINUS_SRC_ALPHA";
        case GL_MODELVIEW:              return "GL_MODELVIEW";
        case GL_PROJECTION:             return "GL_PROJECTION";
        case GL_TEXTURE_ENV:            return "GL_TEXTURE_ENV";
        case GL_TEXTURE_ENV_MODE:       return "GL_TEXTURE_ENV_MODE";
        case GL_MODULATE:               return "GL_MODULATE";
        case GL_UNPACK_ALIGNMENT:       return "GL_UNPACK_ALIGNMENT";
        case GL_TEXTURE_WRAP_S:         return "GL_TEXTURE_WRAP_S";
        case GL_TEXTURE_WRAP_T:         return "GL_TEXTURE_WRAP_T";
        case GL_CLAMP:                  return "GL_CLAMP";
        case GL_TEXTURE_MIN_FILTER:     return "GL_TEXTURE_MIN_FILTER";
        case GL_TEXTURE_MAG_FILTER:     return "GL_TEXTURE_MAG_FILTER";
        case GL_LINEAR:                 return "GL_LINEAR";
        case GL_NEAREST:                return "GL_NEAREST";
        case GL_BGR_EXT:                return "GL_BGR_EXT";
        case GL_BGRA_EXT:               return "GL_BGRA_EXT";
        case GL_ALPHA:                  return "GL_ALPHA";
        case GL_RGBA:                   return "GL_RGBA";
        case GL_RGBA8:                  return "GL_RGBA8";
        case GL_UNSIGNED_BYTE:          return "GL_UNSIGNED_BYTE";
        case GL_FRAMEBUFFER:            return "GL_FRAMEBUFFER";
        case GL_COLOR_ATTACHMENT0:      return "GL_COLOR_ATTACHMENT0";
        case GL_COLOR_BUFFER_BIT:       return "GL_COLOR_BUFFER_BIT";
        // Anything else is printed as its decimal value. For example, glClear with the colour and
        // depth bits together is not a listed value, so it appears as a number.
        default:                        return juce::String ((juce::int64) value);
    }
}

std::vector<juce::String> TaOglGLRecorder::getCalls (const juce::StringArray& names) const
{
    std::vector<juce::String> result;
    // The name is the text before the first space. A line with no space, such as "glEnd", is
    // compared whole, because upToFirstOccurrenceOf returns the entire string when the space is
    // missing. Recording order is kept.
    for (const auto& c : m_calls)
        if (names.contains (c.upToFirstOccurrenceOf (" ", false, false)))
            result.push_back (c);
    return result;
}

juce::String TaOglGLRecorder::toText() const
{
    juce::StringArray lines;
    for (const auto& c : m_calls)
        lines.add (c);
    // No trailing newline; an empty recording gives an empty string.
    return lines.joinIntoString ("\n");
}

void TaOglGLRecorder::add (const juce::String& line)
{
    // Checked before the push: a limit of N lets exactly N lines in, and the next call throws
    // without being recorded. The exception leaves through the drawing code into the test.
    if (m_callLimit != 0 && m_calls.size() >= m_callLimit)
        throw std::length_error ("more GL calls than the recorder's limit");
    m_calls.push_back (line);
}

// Integer arguments are cast to double because braced initialisation forbids the narrowing
// integer-to-floating conversion. GLfloat widens to double without a cast.
void TaOglGLRecorder::glColor4ub (GLubyte r, GLubyte g, GLubyte b, GLubyte a) { add (line ("glColor4ub", { (double) r, (double) g, (double) b, (double) a })); }
void TaOglGLRecorder::glEnable (GLenum cap)                { add ("glEnable " + enumName (cap)); }
void TaOglGLRecorder::glDisable (GLenum cap)               { add ("glDisable " + enumName (cap)); }
void TaOglGLRecorder::glBlendFunc (GLenum src, GLenum dst)
{
    // Blend factors share their numbers with primitive modes (GL_ZERO 0, GL_ONE 1).
    const auto factor = [] (GLenum f) { return f == GL_ZERO ? juce::String ("GL_ZERO") : f == GL_ONE ? juce::String ("GL_ONE") : enumName (f); };
    add ("glBlendFunc " + factor (src) + " " + factor (dst));
}
void TaOglGLRecorder::glLineWidth (GLfloat width)          { add (line ("glLineWidth", { width })); }
void TaOglGLRecorder::glPointSize (GLfloat size)           { add (line ("glPointSize", { size })); }
void TaOglGLRecorder::glHint (GLenum target, GLenum mode)  { add ("glHint " + enumName (target) + " " + enumName (mode)); }
void TaOglGLRecorder::glBegin (GLenum mode)                { add ("glBegin " + enumName (mode)); }
void TaOglGLRecorder::glEnd()                              { add ("glEnd"); }
void TaOglGLRecorder::glVertex2i (GLint x, GLint y)        { add (line ("glVertex2i", { (double) x, (double) y })); }
void TaOglGLRecorder::glVertex2f (GLfloat x, GLfloat y)    { add (line ("glVertex2f", { x, y })); }
void TaOglGLRecorder::glTexCoord2f (GLfloat u, GLfloat v)  { add (line ("glTexCoord2f", { u, v })); }
void TaOglGLRecorder::glRecti (GLint x1, GLint y1, GLint x2, GLint y2) { add (line ("glRecti", { (double) x1, (double) y1, (double) x2, (double) y2 })); }
void TaOglGLRecorder::glMatrixMode (GLenum mode)           { add ("glMatrixMode " + enumName (mode)); }
void TaOglGLRecorder::glLoadIdentity()                     { add ("glLoadIdentity"); }

// Reads m[0] to m[15], so m must point to 16 floats.
void TaOglGLRecorder::glLoadMatrixf (const GLfloat* m)
{
    juce::String text ("glLoadMatrixf");
    for (int i = 0; i < 16; ++i)
        text << " " << num (m[i]);
    add (text);
}

void TaOglGLRecorder::glPushMatrix()                       { add ("glPushMatrix"); }
void TaOglGLRecorder::glPopMatrix()                        { add ("glPopMatrix"); }
void TaOglGLRecorder::glTranslatef (GLfloat x, GLfloat y, GLfloat z) { add (line ("glTranslatef", { x, y, z })); }
void TaOglGLRecorder::glViewport (GLint x, GLint y, GLsizei w, GLsizei h) { add (line ("glViewport", { (double) x, (double) y, (double) w, (double) h })); }
void TaOglGLRecorder::glScissor (GLint x, GLint y, GLsizei w, GLsizei h)  { add (line ("glScissor", { (double) x, (double) y, (double) w, (double) h })); }
void TaOglGLRecorder::glClearColor (GLfloat r, GLfloat g, GLfloat b, GLfloat a) { add (line ("glClearColor", { r, g, b, a })); }
void TaOglGLRecorder::glClear (GLbitfield mask)            { add ("glClear " + enumName (mask)); }
// The value goes through enumName because for GL_TEXTURE_ENV_MODE it is itself an enum, such as
// GL_MODULATE.
void TaOglGLRecorder::glTexEnvi (GLenum target, GLenum name, GLint value) { add ("glTexEnvi " + enumName (target) + " " + enumName (name) + " " + enumName ((GLenum) value)); }
// Here the value is a plain count; an alignment of 1 prints "glPixelStorei GL_UNPACK_ALIGNMENT 1".
void TaOglGLRecorder::glPixelStorei (GLenum name, GLint value) { add ("glPixelStorei " + enumName (name) + " " + juce::String (value)); }

void TaOglGLRecorder::glGenTextures (GLsizei n, GLuint* ids)
{
    // Textures and framebuffers take names from the same counter, and clear() does not reset it:
    // two textures get 1 and 2, and a framebuffer made next gets 3. The line records only n, not
    // the names.
    for (GLsizei i = 0; i < n; ++i)
        ids[i] = m_nextName++;
    add ("glGenTextures " + juce::String (n));
}

void TaOglGLRecorder::glDeleteTextures (GLsizei n, const GLuint* ids)
{
    juce::String text ("glDeleteTextures");
    for (GLsizei i = 0; i < n; ++i)
        text << " " << (int) ids[i];
    add (text);
}

void TaOglGLRecorder::glBindTexture (GLenum target, GLuint id) { add ("glBindTexture " + enumName (target) + " " + juce::String ((int) id)); }

void TaOglGLRecorder::glTexImage2D (GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h,
                                    GLint border, GLenum format, GLenum type, const void*)
{
    // internalFormat is a GLint, so only GL_RGBA8 is named; any other internal format, GL_RGBA
    // included, is printed as a number. The pixel pointer is ignored.
    const auto internal = internalFormat == (GLint) GL_RGBA8 ? juce::String ("GL_RGBA8") : juce::String (internalFormat);
    add ("glTexImage2D " + enumName (target) + " " + juce::String (level) + " " + internal
         + " " + juce::String (w) + " " + juce::String (h) + " " + juce::String (border) + " " + enumName (format)
         + " " + enumName (type));
}

// Values such as GL_LINEAR or GL_CLAMP are enums, hence the cast and enumName.
void TaOglGLRecorder::glTexParameteri (GLenum target, GLenum name, GLint value) { add ("glTexParameteri " + enumName (target) + " " + enumName (name) + " " + enumName ((GLenum) value)); }

void TaOglGLRecorder::glGenFramebuffers (GLsizei n, GLuint* ids)
{
    for (GLsizei i = 0; i < n; ++i)
        ids[i] = m_nextName++;
    add ("glGenFramebuffers " + juce::String (n));
}

void TaOglGLRecorder::glDeleteFramebuffers (GLsizei n, const GLuint* ids)
{
    juce::String text ("glDeleteFramebuffers");
    for (GLsizei i = 0; i < n; ++i)
        text << " " << (int) ids[i];
    add (text);
}

void TaOglGLRecorder::glBindFramebuffer (GLenum target, GLuint id) { add ("glBindFramebuffer " + enumName (target) + " " + juce::String ((int) id)); }

void TaOglGLRecorder::glFramebufferTexture2D (GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level)
{
    add ("glFramebufferTexture2D " + enumName (target) + " " + enumName (attachment) + " " + enumName (texTarget)
         + " " + juce::String ((int) texture) + " " + juce::String (level));
}

void TaOglGLRecorder::glDrawBuffer (GLenum buffer)         { add ("glDrawBuffer " + enumName (buffer)); }

GLenum TaOglGLRecorder::glCheckFramebufferStatus (GLenum target)
{
    add ("glCheckFramebufferStatus " + enumName (target));
    // Always complete, so framebuffer code under test takes its success path.
    return GL_FRAMEBUFFER_COMPLETE;
}

// Not recorded, so error checks add no lines, and a loop reading errors until GL_NO_ERROR stops at
// once.
GLenum TaOglGLRecorder::glGetError()                       { return GL_NO_ERROR; }

const GLubyte* TaOglGLRecorder::glGetString (GLenum)
{
    // Static storage, so the returned pointer stays valid after the call.
    static const GLubyte text[] = "recorder";
    return text;
}

// Writes a single zero to values[0] and records nothing; a null pointer is ignored.
void TaOglGLRecorder::glGetIntegerv (GLenum, GLint* values) { if (values != nullptr) *values = 0; }
// Only the name is recorded; the pixel buffer is left as the caller gave it.
void TaOglGLRecorder::glReadPixels (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) { add ("glReadPixels"); }
void TaOglGLRecorder::glFinish()                           {}
// Answers the flag set by setContextCurrent, whatever context is passed.
bool TaOglGLRecorder::isContextCurrent (const juce::OpenGLContext&) { return m_contextCurrent; }
