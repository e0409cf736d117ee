#include "Quorvel/Conversation/ChatViewController.h"

void ChatViewController::presentForwardPicker(const QuorvelDisplayMessage&) {}
