// The web client's front manager: one method per call of the meeting-management web API.
// Each call becomes a request task, is sent on the request thread and answered through the
// caller's callback on the main thread with the task id and the result record.
//
// Adding a request: describe it with a RequestSpec (API key, method, suffix, body member,
// sender, token wait), give its record a ZBMMJsonToParam::Format overload and a handler in
// CMeetingMgrRespondProcess (usually OnRecord<T>), and write the method as one MakeRequest call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"
#include "clientcommon/MeetingManager/MeetingMgrRespondProcess.h"
#include "clientcommon/MeetingManager/RequestTask.h"
#include "clientcommon/WebRequest/WebRequest.h"

namespace meetingmanager {

class CMeetingMgrRequestProcess;

// Which sender carries a request.
enum class SenderKind {
    NotNeedToken,  // the client's Basic credentials
    NeedToken,     // the user's bearer token
    QueryToken,    // Basic credentials; the token state becomes "querying" once sent
};

// Which member of RequestParam is the body; a form body goes out as a form (in the query
// string for GET), a JSON body as JSON.
enum class BodySource { None, Form, Json };

struct RequestSpec {
    const std::string* apiKey;  // a RequestApiUrl constant
    webrequest::RequestType method;
    bool withSuffix;
    BodySource body;
    SenderKind sender;
    bool waitToken;
};

class IMeetingFrontManager {
public:
    virtual ~IMeetingFrontManager() = default;
    // The error record of a task, null when the task is unknown (its callback has returned).
    virtual RespondErrorInfo* GetErrorInfo(uint32_t taskId) = 0;
    // The task's callback will not be called.
    virtual void CancelTask(uint32_t taskId) = 0;
    // Logs the user in: the OAuth token request; the callback receives true once a token is held.
    virtual uint32_t AccessUser(const RequestParam& param, std::function<void(uint32_t, bool)> callback) = 0;
};

class CMeetingFrontManager : public IMeetingFrontManager {
public:
    CMeetingFrontManager() = default;
    ~CMeetingFrontManager() override = default;

    // Hands the component to the request thread (starting it), reads the API address file and
    // picks the Accept-Language. False when the file cannot be used or the component is null.
    bool Init(webrequest::IWebRequest* component, const std::string& configPath, uint32_t language);
    // Stops the request thread and destroys the tasks still waiting. Requests already out are
    // still answered. Later requests are refused (0) until the next Init.
    void Exit();
    // Forgets the token and cancels every task that needs one.
    int Logout();
    // A lost network pauses sending; a regained one resumes it.
    void SetNetState(bool networkUp);

    RespondErrorInfo* GetErrorInfo(uint32_t taskId) override;
    void CancelTask(uint32_t taskId) override;
    uint32_t AccessUser(const RequestParam& param, std::function<void(uint32_t, bool)> callback) override;

    template <class T>
    using Handler = bool (CMeetingMgrRespondProcess::*)(const std::string&, T*, RespondErrorInfo*);

    // Makes the task of one request and queues it; the task id, or 0 when nothing was queued
    // (before Init, after Exit).
    template <class T>
    uint32_t MakeRequest(const RequestSpec& spec, const RequestParam& param, Handler<T> handler,
                         std::function<void(uint32_t, const T&)> callback) {
        if (!m_requestProcess || !m_respondProcess) return 0;
        CMeetingMgrRespondProcess* rp = m_respondProcess;
        typename CRequestTaskImp<T>::Parser parser = [rp, handler](const std::string& reply, T* record,
                                                                   RespondErrorInfo* error) {
            return (rp->*handler)(reply, record, error);
        };
        typename CRequestTaskImp<T>::Callback wrapped;
        if (callback) wrapped = [callback](uint32_t id, T result) { callback(id, result); };
        uint32_t bodyKind = spec.body == BodySource::Json ? webrequest::BODY_JSON : webrequest::BODY_FORM;
        const std::string& body = spec.body == BodySource::Form   ? param.formText
                                  : spec.body == BodySource::Json ? param.jsonText
                                                                  : kEmpty;
        IRequestTask* task = AllocRequestTask<T>(SenderFor(spec.sender), spec.method, *spec.apiKey,
                                                 spec.withSuffix ? param.urlSuffix : kEmpty, body, bodyKind,
                                                 std::move(parser), std::move(wrapped), spec.waitToken);
        return Queue(task);
    }

private:
    RequestSender SenderFor(SenderKind kind);
    uint32_t Queue(IRequestTask* task);

    static const std::string kEmpty;
    CMeetingMgrRequestProcess* m_requestProcess = nullptr;
    CMeetingMgrRespondProcess* m_respondProcess = nullptr;
};

}  // namespace meetingmanager
