// Emscripten's emulation of immediate mode keeps a colour only for the vertex it is given with: a
// colour set once inside glBegin for several vertices shifts every later vertex's data. These take
// the place of the emulation's own functions (reached under their emscripten_ names) and give the
// current colour again with every vertex, so the drawing code stays as OpenGL 1.1 has it.
#include <SDL_opengl.h>

extern "C" {

void emscripten_glBegin(GLenum mode);
void emscripten_glEnd();
void emscripten_glColor3f(GLfloat red, GLfloat green, GLfloat blue);
void emscripten_glVertex3f(GLfloat x, GLfloat y, GLfloat z);

namespace {
GLfloat colour[3] = {1, 1, 1};  // OpenGL's initial current colour
bool inbegin = false;
}  // namespace

void glBegin(GLenum mode)
{
    inbegin = true;
    emscripten_glBegin(mode);
}

void glEnd()
{
    inbegin = false;
    emscripten_glEnd();
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue)
{
    colour[0] = red;
    colour[1] = green;
    colour[2] = blue;
    if (!inbegin)
        emscripten_glColor3f(red, green, blue);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    if (inbegin)
        emscripten_glColor3f(colour[0], colour[1], colour[2]);
    emscripten_glVertex3f(x, y, z);
}

}
