// One OpenGL ES shader program made of a vertex and a fragment shader: compiled on construction,
// attributes bound by index before link(), uniform look-ups, the three info logs and validation.
// Failures are written to the platform console: "Failed to compile vertex shader", "Failed to
// compile fragment shader", "Shader compile log:\n<log>", "Program validate log:\n<log>".
//
// Every call, destruction included, is made with the program's GL context current on the calling
// thread; the object takes no locks.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zmgl {

class GLProgram {
public:
    // Creates the program and compiles both shaders; both are attached whatever the outcome.
    GLProgram(const std::string& vertexShader, const std::string& fragmentShader);
    // Deletes the shaders and the program that still exist.
    ~GLProgram();
    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;

    // Creates, sources and compiles a shader of type into *shader (which keeps the shader even
    // when the compile fails, for its log); true when it compiled.
    bool compileShader(GLuint* shader, GLenum type, const std::string& source);

    // Appends a name not yet listed and binds it to its index; takes effect at link().
    void addAttribute(const std::string& name);
    // The index of a listed attribute, all ones when absent.
    GLuint attributeIndex(const std::string& name) const;
    // The program's uniform location, all ones (-1) when absent.
    GLuint uniformIndex(const std::string& name) const;

    // Links; on success deletes both shaders and sets initialized(). False on a failed link.
    bool link();
    void use();
    void validate();

    // Info logs, none when empty.
    std::optional<std::string> programLog() const;
    std::optional<std::string> vertexShaderLog() const;
    std::optional<std::string> fragmentShaderLog() const;

    bool initialized() const { return m_initialized; }
    GLuint program() const { return m_program; }
    GLuint vertexShader() const { return m_vertShader; }
    GLuint fragmentShader() const { return m_fragShader; }

private:
    std::vector<std::string> m_attributes;
    std::vector<std::string> m_uniforms;  // never filled
    GLuint m_program = 0;
    GLuint m_vertShader = 0;
    GLuint m_fragShader = 0;
    bool m_initialized = false;
};

}  // namespace zmgl
