# fish completion for qorvane-cli. The options are those that
# `qorvane-cli --help` lists; the test completion_tests fails when the two
# differ.

complete -c qorvane-cli -f
complete -c qorvane-cli -n 'not __fish_seen_subcommand_from encrypt decrypt' -a encrypt -d 'Turn a text into a token'
complete -c qorvane-cli -n 'not __fish_seen_subcommand_from encrypt decrypt' -a decrypt -d 'Turn a token back into its text'
# The input file, once the command is there.
complete -c qorvane-cli -n '__fish_seen_subcommand_from encrypt decrypt' -F

complete -c qorvane-cli -s o -l output -r -F -d 'Write to FILE instead of standard output'
complete -c qorvane-cli -l password-file -r -F -d 'Read the password from FILE'
complete -c qorvane-cli -l raw -d 'Take and give the bytes of the text as they are (code page 936)'
complete -c qorvane-cli -l no-verify -d 'Decrypt: write what the token opens to even when its checksum does not match'
complete -c qorvane-cli -s h -l help -d 'Show the help'
complete -c qorvane-cli -l version -d 'Show the version'
