#pragma once
// The broadcast extension host: the process's main routine for an extension program.
//
// NSExtensionMain makes the principal class (by name, from ClassRegistry; "SampleHandler"
// unless --principal names another), runs the main loop on the calling thread and a sample
// thread that hands the handler screen samples while the broadcast runs, and returns when the
// broadcast has finished.
//
//   --source synthetic       the numbered moving test card (the default)
//   --source screen          the app's last rendered screen (SharedScreen.h), BGRA at its size;
//                            no samples until the app has published one
//   --format BGRA|420f|f420  the test card's pixel format (BGRA)
//   --size WxH               the test card's size (1080x1920)
//   --orientation 1|3|6|8    the broadcast orientation attached to the samples (1)
//   --fps N                  samples a second, 1 to 120 (30)
//   --frames N               the platform finishes the broadcast after N samples (0: never)
//   --control PORT           take start, pause, resume, finish and "orientation N" lines from
//                            the app's broadcast service on 127.0.0.1:PORT and answer with a
//                            "finished" line; without it the broadcast starts at once
//   --principal NAME         the handler's class name
//
// The handler's finishBroadcastWithError or the platform's finish ends the run: the line
// "finished" or "finished<TAB>domain<TAB>code<TAB>failure reason" goes to standard output
// (and to the control connection), then the result is 0. Bad arguments: a message on
// standard error and 2; a principal class that is missing or no broadcast handler: 1.
//
// Threads: the handler's lifecycle calls run on the main loop; samples on the sample thread;
// the control connection is read on a thread of its own, which posts each line to the loop.
namespace zmplatform {

int NSExtensionMain(int argc, char** argv);

}  // namespace zmplatform
