// Popups go through a provider: Qt dialogs in the program, scripted answers in tests.
#include "platform/ui/ui_state.h"

#include <cstdio>
#include <filesystem>

namespace {

Ui_Popup_Provider* provider = nullptr;

// Without a provider a popup shows on the console and is answered as Cancel / No.
void Print(const char* kind, const char* title, const char* text) {
    std::fprintf(stderr, "[%s] %s: %s\n", kind, title ? title : "", text ? text : "");
}

// The extension a new file's name gets when it has none: the first type of the list
// (".txt", "*.txt" or "txt" give "txt"); none when that type is not a plain extension.
std::string Default_Extension(const std::string& file_type_list) {
    size_t begin = file_type_list.find_first_not_of(" ;,");
    if (begin == std::string::npos) return "";
    size_t end = file_type_list.find_first_of(" ;,", begin);
    std::string type = file_type_list.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (type.rfind("*.", 0) == 0) type.erase(0, 2);
    else if (type.rfind('.', 0) == 0) type.erase(0, 1);
    if (type.empty() || type.find_first_of("*?./\\") != std::string::npos) return "";
    return type;
}

// Whether a path's file name has an extension: a dot after its first character.
bool Has_Extension(const std::string& path) {
    size_t name = path.find_last_of('/');
    name = name == std::string::npos ? 0 : name + 1;
    return name + 1 < path.size() && path.find('.', name + 1) != std::string::npos;
}

} // namespace

void Ui_Set_Popup_Provider(Ui_Popup_Provider* p) { provider = p; }

int MessagePopup(const char* title, const char* text) {
    if (!provider) {
        Print("message", title, text);
        return 0;
    }
    provider->Message(title ? title : "", text ? text : "");
    return 0;
}

int ConfirmPopup(const char* title, const char* text) {
    if (!provider) {
        Print("confirm", title, text);
        return 0;
    }
    return provider->Confirm(title ? title : "", text ? text : "") ? 1 : 0;
}

int FileSelectPopup(const char* default_directory, const char* default_file_spec, const char* file_type_list,
                    const char* title, const char* button_label, int restrict_directory, int restrict_extension,
                    int allow_cancel, int allow_make_directory, std::string* path) {
    if (path) path->clear();
    if (!provider) {
        Print("file select", title, default_file_spec);
        return VAL_NO_FILE_SELECTED;
    }
    Ui_File_Select_Request r;
    r.default_directory = default_directory ? default_directory : "";
    r.default_file_spec = default_file_spec ? default_file_spec : "";
    r.file_type_list = file_type_list ? file_type_list : "";
    r.title = title ? title : "";
    r.button_label = button_label ? button_label : "";
    r.restrict_directory = restrict_directory != 0;
    r.restrict_extension = restrict_extension != 0;
    r.allow_cancel = allow_cancel != 0;
    r.allow_make_directory = allow_make_directory != 0;
    r.default_extension = Default_Extension(r.file_type_list);
    std::string chosen;
    int result = provider->File_Select(r, &chosen);
    if (result != VAL_EXISTING_FILE_SELECTED && result != VAL_NEW_FILE_SELECTED) return VAL_NO_FILE_SELECTED;
    if (result == VAL_NEW_FILE_SELECTED && !r.default_extension.empty() && !chosen.empty() && chosen.back() != '/' &&
        !Has_Extension(chosen)) {
        chosen += "." + r.default_extension;
        std::error_code error;
        if (std::filesystem::is_regular_file(chosen, error)) result = VAL_EXISTING_FILE_SELECTED;
    }
    if (path) *path = chosen;
    return result;
}

int PromptPopup(const char* title, const char* message, std::string* reply, int max_length) {
    if (reply) reply->clear();
    if (!provider) {
        Print("prompt", title, message);
        return 0;
    }
    std::string text;
    int result = provider->Prompt(title ? title : "", message ? message : "", &text, max_length);
    if (result != 1) return 0;
    if (max_length > 0 && static_cast<int>(text.size()) > max_length) text.resize(static_cast<size_t>(max_length));
    if (reply) *reply = text;
    return 1;
}
