#pragma once
// Compiled shaders and linked programs, cached and keyed by the source with its include lines
// expanded; uniform locations per program; shader files and their issues.
//
// Each use takes a reference on what it answers, given back with the release calls. A program
// holds its shaders. Shaders serve every context of the share group; a program serves the context
// it was linked for. A program's uniform values are its own state, shared by every context, and
// the driver skips a uniform set to the value it holds and a program bound again, so a context
// would draw with the values another context last sent it had that one drawn since; linked once
// per context, a program's values are always the ones its context sent. What no one references any more stays for a while (the most recent few, so
// that a value stepped back draws at once) and is then deleted; its name may come back from GL
// for something new, so no one keeps a name past its release.
//
// Include lines: `#include "File.glsl"` (what follows the quoted name on the same line stays, on
// a line of its own) is replaced by the text of that file from the resources folder, once per
// source. The files are looked up in `<exe dir>/../Resources/glsl/`, then in the source tree's
// `resources/glsl/` (the build tree and tests).
//
// Geometry stages written for GL_EXT_geometry_shader4 ("#version 120", `varying in`,
// `gl_PositionIn`...) are rewritten to "#version 150 compatibility" with the input primitive that
// the program's element assembly method gives and room for the expected output primitives as a
// triangle strip.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/gl/ZelGl.h"
#include "framework/gl/ZelGlContext.h"

class ZelShaderIssues;

/// A named set of stage texts, held with their include lines expanded.
class ZelShaderFile
{
public:
    enum Stage
    {
        Vertex = 0,
        Geometry = 1,
        Fragment = 2,
    };

    /// Any source may be NULL or empty. Include problems go to `issues()`.
    ZelShaderFile(const char *name, const char *vertexSource, const char *geometrySource,
                  const char *fragmentSource);
    ~ZelShaderFile();
    ZelShaderFile(const ZelShaderFile &) = delete;
    ZelShaderFile &operator=(const ZelShaderFile &) = delete;

    /// Texts owned by the file, valid while it lives; an absent stage gives "".
    const char *name() const;
    const char *expandedVertexSource() const;
    const char *expandedGeometrySource() const;
    const char *expandedFragmentSource() const;

    ZelShaderIssues &issues() const;

private:
    std::string nameText, vertexText, geometryText, fragmentText;
    ZelShaderIssues *issueList;
};

/// A collector of compile, link and macro problems.
class ZelShaderIssues
{
public:
    /// The line of an issue that has none.
    static constexpr int NoLine = -1;

    struct Issue
    {
        ZelShaderFile::Stage stage;
        int line;  ///< 1-based line of the stage's source as written, or NoLine
        std::string message;
    };

    void addIssue(ZelShaderFile::Stage stage, int line, const char *message);
    void addIssue(ZelShaderFile::Stage stage, int line, const std::string &message)
    {
        addIssue(stage, line, message.c_str());
    }
    const std::vector<Issue> &issues() const { return list; }
    bool isEmpty() const { return list.empty(); }
    /// Every issue on a line of its own: "<stage> shader, line <n>: <message>".
    std::string text() const;

private:
    std::vector<Issue> list;
};

/// A linked program: its name (0 when linking failed) and its uniform-location cache.
struct ZelGlProgram
{
    GLuint programName;
    void *uniformLocations;
};

/// A compiled shader of that type (GL_VERTEX_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER) from
/// the source, include lines expanded, with a reference taken; 0 on failure, with the compiler's
/// messages recorded in `issues` (with their lines in the source as written), or logged when
/// `issues` is NULL.
GLuint ZelGlShader_use(ZelGlContext context, GLenum shaderType, const char *source, ZelShaderIssues *issues);

/// Gives back a reference of ZelGlShader_use (0 does nothing). Any thread, with or without a
/// context: the deletion waits for a context.
void ZelGlShader_release(GLuint shader);

/// The program linked from those shaders (0 where a stage is absent) for `context`. `elementAssemblyMethod`
/// (0 to 2 triangles, 3 and 4 lines, others points) and `expectedOutputPrimitiveCount` shape a
/// geometry stage. `description` names the program in messages. A reference is taken on a
/// program made; program name 0 on failure.
ZelGlProgram ZelGlProgram_use(ZelGlContext context, const char *description, GLuint vertexShader,
                              GLuint geometryShader, GLuint fragmentShader, int elementAssemblyMethod,
                              unsigned int expectedOutputPrimitiveCount, ZelShaderIssues *issues);

/// Gives back a reference of ZelGlProgram_use (name 0 does nothing), as ZelGlShader_release.
void ZelGlProgram_release(ZelGlProgram program);

/// How many shaders and programs the cache holds, referenced or not.
size_t ZelGlShaderCache_getCount(void);

/// The location of a uniform of the program (cached), -1 when it has none. Runs on the current
/// context.
GLint ZelGlProgram_getUniformLocation(ZelGlProgram program, const char *uniformName);

/// The source with its include lines expanded (what the cache compiles, before a geometry
/// rewrite). Unknown include files are reported to `issues` (or logged) for `stage`.
std::string ZelGlShader_expandIncludes(const char *source, ZelShaderFile::Stage stage, ZelShaderIssues *issues);

/// The text of an include file, or NULL when there is no such file (valid for the process).
const char *ZelGlShader_getIncludeText(const char *fileName);
