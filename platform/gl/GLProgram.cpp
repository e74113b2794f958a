#include "platform/gl/GLProgram.h"

#include <algorithm>

#include "platform/Console.h"

namespace zmgl {
namespace {

using LengthQuery = void (*)(GLuint, GLenum, GLint*);
using LogQuery = void (*)(GLuint, GLsizei, GLsizei*, GLchar*);

std::optional<std::string> LogFor(GLuint object, LengthQuery lengthQuery, LogQuery logQuery) {
    if (object == 0) return std::nullopt;
    GLint length = 0;
    lengthQuery(object, GL_INFO_LOG_LENGTH, &length);
    if (length < 1) return std::nullopt;
    std::string log(size_t(length), '\0');
    GLsizei written = 0;
    logQuery(object, length, &written, log.data());
    log.resize(size_t(std::clamp<GLsizei>(written, 0, length)));
    return log;
}

void GetShaderiv(GLuint s, GLenum p, GLint* v) { glGetShaderiv(s, p, v); }
void GetProgramiv(GLuint s, GLenum p, GLint* v) { glGetProgramiv(s, p, v); }
void GetShaderLog(GLuint s, GLsizei n, GLsizei* w, GLchar* t) { glGetShaderInfoLog(s, n, w, t); }
void GetProgramLog(GLuint s, GLsizei n, GLsizei* w, GLchar* t) { glGetProgramInfoLog(s, n, w, t); }

}  // namespace

GLProgram::GLProgram(const std::string& vertexShader, const std::string& fragmentShader) {
    m_program = glCreateProgram();
    if (!compileShader(&m_vertShader, GL_VERTEX_SHADER, vertexShader))
        zmplatform::ConsoleWrite("Failed to compile vertex shader");
    if (!compileShader(&m_fragShader, GL_FRAGMENT_SHADER, fragmentShader))
        zmplatform::ConsoleWrite("Failed to compile fragment shader");
    if (m_program != 0) {
        if (m_vertShader != 0) glAttachShader(m_program, m_vertShader);
        if (m_fragShader != 0) glAttachShader(m_program, m_fragShader);
    }
}

GLProgram::~GLProgram() {
    if (m_vertShader != 0) glDeleteShader(m_vertShader);
    if (m_fragShader != 0) glDeleteShader(m_fragShader);
    if (m_program != 0) glDeleteProgram(m_program);
}

bool GLProgram::compileShader(GLuint* shader, GLenum type, const std::string& source) {
    if (source.empty()) {
        zmplatform::ConsoleWrite("Failed to load vertex shader");
        return false;
    }
    *shader = glCreateShader(type);
    if (*shader == 0) return false;
    const GLchar* text = source.c_str();
    glShaderSource(*shader, 1, &text, nullptr);
    glCompileShader(*shader);
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        if (auto log = LogFor(*shader, GetShaderiv, GetShaderLog))
            zmplatform::ConsoleWrite("Shader compile log:\n" + *log);
        return false;
    }
    return true;
}

void GLProgram::addAttribute(const std::string& name) {
    if (std::find(m_attributes.begin(), m_attributes.end(), name) != m_attributes.end()) return;
    m_attributes.push_back(name);
    if (m_program != 0) glBindAttribLocation(m_program, GLuint(m_attributes.size() - 1), name.c_str());
}

GLuint GLProgram::attributeIndex(const std::string& name) const {
    auto it = std::find(m_attributes.begin(), m_attributes.end(), name);
    return it == m_attributes.end() ? GLuint(-1) : GLuint(it - m_attributes.begin());
}

GLuint GLProgram::uniformIndex(const std::string& name) const {
    return m_program == 0 ? GLuint(-1) : GLuint(glGetUniformLocation(m_program, name.c_str()));
}

bool GLProgram::link() {
    if (m_program == 0) return false;
    glLinkProgram(m_program);
    GLint status = 0;
    glGetProgramiv(m_program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) return false;
    if (m_vertShader != 0) {
        glDeleteShader(m_vertShader);
        m_vertShader = 0;
    }
    if (m_fragShader != 0) {
        glDeleteShader(m_fragShader);
        m_fragShader = 0;
    }
    m_initialized = true;
    return true;
}

void GLProgram::use() { glUseProgram(m_program); }

void GLProgram::validate() {
    if (m_program == 0) return;
    glValidateProgram(m_program);
    if (auto log = programLog(); log && !log->empty() && (*log)[0] != '\0')
        zmplatform::ConsoleWrite("Program validate log:\n" + *log);
}

std::optional<std::string> GLProgram::programLog() const { return LogFor(m_program, GetProgramiv, GetProgramLog); }
std::optional<std::string> GLProgram::vertexShaderLog() const { return LogFor(m_vertShader, GetShaderiv, GetShaderLog); }
std::optional<std::string> GLProgram::fragmentShaderLog() const {
    return LogFor(m_fragShader, GetShaderiv, GetShaderLog);
}

}  // namespace zmgl
