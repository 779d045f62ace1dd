// Holds the library's place until its first source file is listed; removed then.
