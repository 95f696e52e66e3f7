// The real program under Xvfb with a library folder of fixture files.
